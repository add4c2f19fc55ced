#include <cstring>

#include "programmer/platform/crc.h"
#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/sector_expr.h"

namespace {

enum { OFFSET, PARTITION, SIZE, START, SECTOR_SIZE, FILENAME, VALUE, N_ATTRS };
const char* const kNames[N_ATTRS] = {"byte_offset",  "physical_partition_number", "size_in_bytes",
                                     "start_sector", "SECTOR_SIZE_IN_BYTES",      "filename",
                                     "value"};

constexpr uint64_t kMaxPatchBytes = 8;

int nak(const char* message) {
    prog_log("%s", message);
    prog_send_ack(NAK);
    return 1;
}

bool starts_with_nocase(const char* text, const char* prefix) {
    const size_t n = strlen(prefix);
    return strlen(text) >= n && strncasecmp_ascii(text, prefix, n) == 0;
}

// "CRC32(start,len)": the CRC-32 over len bytes from sector start. The span is read into the
// receive buffer that the patched sector does not use, and must fit it.
int crc_value(char* text, uint64_t* value) {
    prog_state_t& s = prog_state;
    char* open = strchr(text, '(');
    char* comma = open != nullptr ? strchr(open, ',') : nullptr;
    char* close = comma != nullptr ? strchr(comma, ')') : nullptr;
    if (close == nullptr || close[1] != '\0') {
        return nak("Invalid CRC patch value");
    }
    *comma = '\0';
    *close = '\0';
    char start_text[kSectorExprMax];
    if (strlen(open + 1) + 1 > sizeof(start_text)) {
        return nak("Invalid CRC patch value");
    }
    memcpy(start_text, open + 1, strlen(open + 1) + 1);
    uint64_t start = 0;
    if (!parse_sector_expression(start_text, sizeof(start_text), &start)) {
        return nak("Invalid CRC patch value");
    }
    bool ok = false;
    const uint64_t length = parse_number(comma + 1, &ok);
    if (!ok) {
        return nak("Failed to get crc_over_num_bytes");
    }
    prog_log("crc start sector %llu, over bytes %llu", static_cast<unsigned long long>(start),
             static_cast<unsigned long long>(length));
    const uint64_t sector_size = s.storage.sector_size;
    const uint64_t sectors = (length + sector_size - 1) / sector_size;
    if (sectors * sector_size > kRxBufferSize) {
        prog_log("CRC span of %llu bytes exceeds %u bytes", static_cast<unsigned long long>(length),
                 static_cast<unsigned>(kRxBufferSize));
        prog_send_ack(NAK);
        return 1;
    }
    uint8_t* buffer = s.rx_buffer[s.rx_index ^ 1u];
    if (sectors > 0 && !storage_read_sectors(&s.storage, buffer, start, sectors)) {
        prog_log("Failed to read sector %llu for CRC", static_cast<unsigned long long>(start));
        prog_send_ack(NAK);
        return 1;
    }
    *value = crc32_reflected(buffer, static_cast<uint32_t>(length));
    return 0;
}

}  // namespace

int handle_patch() {
    prog_state_t& s = prog_state;
    attr_span a[N_ATTRS];
    collect_attrs(kNames, a, N_ATTRS);
    char text[kAttrValueMax];
    // Only patches of the disk itself are acted on; hosts count on no answer for the others.
    if (!attr_text(a[FILENAME], text, sizeof(text)) || strncasecmp_ascii(text, "DISK", 5) != 0) {
        return 0;
    }
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t partition = 0;
    if (!attr_span_number(a[OFFSET], &offset)) {
        return nak("Failed to get byte offset");
    }
    if (!attr_span_number(a[SIZE], &size)) {
        return nak("Failed to get size in bytes");
    }
    if (!attr_span_number(a[PARTITION], &partition)) {
        return nak("Failed to get physical partition number");
    }
    if (!check_sector_size(a[SECTOR_SIZE]) || !select_partition_or_nak(partition)) {
        return 1;
    }
    const uint64_t sector_size = s.storage.sector_size;
    if (size > kMaxPatchBytes || offset > sector_size || size > sector_size - offset) {
        prog_log("Patch of %llu bytes at offset %llu does not fit a sector",
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(offset));
        prog_send_ack(NAK);
        return 1;
    }
    char start_text[kSectorExprMax];
    uint64_t sector = 0;
    if (!attr_text(a[START], start_text, sizeof(start_text)) ||
        !parse_sector_expression(start_text, sizeof(start_text), &sector)) {
        return nak("Failed to parse start sector");
    }

    uint64_t value = 0;
    if (!attr_text(a[VALUE], text, sizeof(text))) {
        return nak("Invalid patch value");
    }
    if (starts_with_nocase(text, "CRC32(")) {
        if (crc_value(text, &value) != 0) {
            return 1;
        }
    } else {
        bool ok = false;
        value = parse_number(text, &ok);
        if (!ok) {
            char expr[kSectorExprMax];
            if (strlen(text) + 1 > sizeof(expr)) {
                return nak("Invalid patch value");
            }
            memcpy(expr, text, strlen(text) + 1);
            if (!parse_sector_expression(expr, sizeof(expr), &value)) {
                return nak("Invalid patch value");
            }
        }
    }

    uint8_t* buffer = s.rx_buffer[s.rx_index];
    int32_t error = 0;
    if (!storage_read_sectors(&s.storage, buffer, sector, 1)) {
        prog_log("Failed to read sector %llu", static_cast<unsigned long long>(sector));
        prog_send_ack(NAK);
        return 1;
    }
    for (uint64_t i = 0; i < size; ++i) {
        buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    if (!storage_write_sectors(&s.storage, buffer, sector, 1, &error)) {
        prog_log("Write failed Sector %llu, Errno %d", static_cast<unsigned long long>(sector),
                 static_cast<int>(error));
        prog_send_ack(NAK);
        return 1;
    }
    prog_log("Patched sector %llu with %08X", static_cast<unsigned long long>(sector),
             static_cast<unsigned>(value));
    return prog_send_ack(ACK);
}
