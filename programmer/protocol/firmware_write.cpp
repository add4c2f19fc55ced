#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/transport.h"

namespace {

int final_nak() {
    prog_send_response(NAK, 1, "rawmode", 's', "false");
    return 1;
}

}  // namespace

int handle_firmware_write() {
    prog_state_t& s = prog_state;
    static const char* const kNames[] = {"SECTOR_SIZE_IN_BYTES", "num_partition_sectors"};
    attr_span a[2];
    collect_attrs(kNames, a, 2);
    uint64_t sector_size = kStorageDefaultSectorSize;
    uint64_t sectors = 0;
    if (a[0].present && !attr_span_number(a[0], &sector_size)) {
        prog_log("Failed to get sector size");
        prog_send_ack(NAK);
        return 1;
    }
    if (!attr_span_number(a[1], &sectors)) {
        prog_log("Failed to get num_partition_sectors");
        prog_send_ack(NAK);
        return 1;
    }
    prog_log("firmwarewrite cmd: Sector size %llu", static_cast<unsigned long long>(sector_size));
    prog_log("firmwarewrite cmd: Number of Sectors %llu", static_cast<unsigned long long>(sectors));
    // The image comes in one transfer into one receive buffer.
    const uint64_t capacity =
        s.max_payload_to_target < kRxBufferSize ? s.max_payload_to_target : kRxBufferSize;
    // A product that wraps would pass the capacity test with a small number.
    if (sector_size != 0 && sectors > UINT64_MAX / sector_size) {
        prog_log("Bytes to read > buffer capacity of %llubytes",
                 static_cast<unsigned long long>(capacity));
        prog_send_ack(NAK);
        return 1;
    }
    const uint64_t bytes = sector_size * sectors;
    prog_log("Bytes to read from channel: %llu", static_cast<unsigned long long>(bytes));
    if (bytes == 0) {
        prog_log("Firmware Binary must be non-zero in size. Check binary");
        prog_send_ack(NAK);
        return 1;
    }
    if (bytes > capacity) {
        prog_log("Bytes to read > buffer capacity of %llubytes",
                 static_cast<unsigned long long>(capacity));
        prog_send_ack(NAK);
        return 1;
    }
    prog_send_response(ACK, 1, "rawmode", 's', "true");
    uint8_t* image = nullptr;
    uint64_t received = 0;
    const int rc = prog_transport_read(&image, bytes, &received);
    if (rc != TRANSPORT_OK) {
        prog_log("Read Error.Bytes expected:%llu,read:%llu", static_cast<unsigned long long>(bytes),
                 static_cast<unsigned long long>(received));
        return final_nak();
    }
    prog_log("Channel read %llu bytes", static_cast<unsigned long long>(received));
    if (received != bytes) {
        prog_log("Failed to read full FW binary. Read %llu Bytes",
                 static_cast<unsigned long long>(received));
        return final_nak();
    }
    int32_t error = 0;
    if (!storage_firmware_update(&s.storage, image, static_cast<uint32_t>(bytes), &error)) {
        return final_nak();
    }
    prog_send_response(ACK, 1, "rawmode", 's', "false");
    return 0;
}
