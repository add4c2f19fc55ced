#include "programmer/platform/crc.h"
#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/security/sha256.h"

namespace {

enum { START, COUNT, PARTITION, SECTOR_SIZE, N_ATTRS };
const char* const kNames[N_ATTRS] = {"start_sector", "num_partition_sectors",
                                     "physical_partition_number", "SECTOR_SIZE_IN_BYTES"};

enum class digest_kind { sha256, crc16 };

int run_digest(digest_kind kind) {
    prog_state_t& s = prog_state;
    attr_span a[N_ATTRS];
    collect_attrs(kNames, a, N_ATTRS);
    uint64_t partition = 0;
    uint64_t count = 0;
    uint64_t sector = 0;
    if (!partition_attr_or_nak(a[PARTITION], partition_absent::nak, &partition) ||
        !sector_count_attr_or_nak(a[COUNT], &count) || !check_sector_size(a[SECTOR_SIZE]) ||
        !select_partition_or_nak(partition) ||
        !sector_expr_attr_or_nak(a[START], "start sector", &sector)) {
        return 1;
    }
    prog_log("Hash start sector %llu num sectors %llu", static_cast<unsigned long long>(sector),
             static_cast<unsigned long long>(count));

    // Nothing is queued during a command, so both receive buffers serve as one.
    const uint64_t sector_size = s.storage.sector_size;
    const uint64_t chunk = kProtocolRxArea / sector_size;
    uint8_t* buffer = s.rx_buffer[0];
    sha256_ctx ctx;
    sha256_init(&ctx);
    uint16_t crc = 0;
    for (uint64_t left = count; left > 0;) {
        const uint64_t n = left < chunk ? left : chunk;
        if (!storage_read_sectors(&s.storage, buffer, sector, n)) {
            // No digest of data that was never read.
            prog_log("emmc read failed");
            prog_send_ack(NAK);
            return 1;
        }
        const uint64_t bytes = n * sector_size;
        if (kind == digest_kind::sha256) {
            sha256_update(&ctx, nullptr, buffer, static_cast<uint32_t>(bytes));
        } else {
            crc = crc16_over_long(buffer, bytes, crc);
        }
        sector += n;
        left -= n;
        prog_log("%llu sectors more to hash", static_cast<unsigned long long>(left));
    }
    if (kind == digest_kind::sha256) {
        uint8_t digest[sha256_digest_size];
        sha256_final(&ctx, nullptr, digest);
        prog_log_hex("Digest ", digest, sizeof(digest));
    } else {
        prog_log("Digest %04X", static_cast<unsigned>(crc));
    }
    return prog_send_ack(ACK);
}

}  // namespace

int handle_sha256_digest() {
    return run_digest(digest_kind::sha256);
}
int handle_crc16_digest() {
    return run_digest(digest_kind::crc16);
}
