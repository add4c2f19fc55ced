// The validated read on an arbitrary stream of host transfers: the first byte of each record is
// its length class, so that signed tables, chained tables and data packets all occur.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"
#include "programmer/protocol/transport.h"
#include "programmer/protocol/validation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static prog_test::harness* h = new prog_test::harness();
    h->restart();
    size_t at = 0;
    int records = 0;
    while (at < size && records < 16) {
        const uint8_t kind = data[at++];
        const size_t want = (kind & 0x80) ? static_cast<size_t>(kind & 0x7f) * 64 : kind;
        const size_t n = want < size - at ? want : size - at;
        std::vector<uint8_t> record(data + at, data + at + n);
        at += n;
        if (kind & 0x40) {
            // A "signed" table over the digests in the record.
            std::vector<uint8_t> table(prog_test::kTableMarker,
                                       prog_test::kTableMarker + sizeof(prog_test::kTableMarker));
            table.insert(table.end(), record.begin(), record.end());
            record = table;
        }
        h->push(record);
        ++records;
    }
    if ((size & 1) != 0) {
        prog_state.max_payload_to_target = 512;
        prog_state.hashes_per_table = 2 + size % 255;
    }
    try {
        for (;;) {
            uint8_t* packet = nullptr;
            uint64_t received = 0;
            const int rc = prog_transport_read(&packet, 1 + size % 16384, &received);
            if (rc == 0 && received > 0 && packet == nullptr) {
                __builtin_trap();
            }
            if (prog_state.hash_index >= prog_state.table_slots) {
                __builtin_trap();  // the invariant validation mode keeps
            }
        }
    } catch (const sim::usb_script_end&) {
    }
    return 0;
}
