#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/transport.h"

#include <cstring>

int handle_read() {
    prog_state_t& s = prog_state;
    sector_run run;
    uint64_t sector = 0;
    // Hosts count on no answer to a read without a partition.
    if (!sector_run_attrs_or_nak(partition_absent::no_answer, &run)) {
        return 1;
    }
    const uint64_t sector_size = s.storage.sector_size;
    const uint64_t chunk = payload_chunk_sectors_or_nak();
    if (chunk == 0 || !select_partition_or_nak(run.partition) ||
        !sector_expr_attr_or_nak(run.start, "start sector", &sector) ||
        !sector_range_fits_or_nak(sector, run.count)) {
        return 1;
    }
    const uint64_t count = run.count;

    prog_send_response(ACK, 1, "rawmode", 's', "true");
    bool failed = false;
    uint64_t failed_at = 0;
    for (uint64_t left = count; left > 0;) {
        const uint64_t n = left < chunk ? left : chunk;
        uint8_t* buffer = s.rx_buffer[s.rx_index];
        if (!failed && storage_read_sectors(&s.storage, buffer, sector, n)) {
            sector += n;
        } else {
            if (!failed) {
                failed = true;
                failed_at = sector;
            }
            // The host is owed every byte it asked for, but never stale buffer contents.
            memset(buffer, 0, n * sector_size);
        }
        prog_usb_write(buffer, n * sector_size);
        left -= n;
    }
    if (failed) {
        prog_log("Read failed at sector %llu", static_cast<unsigned long long>(failed_at));
    }
    prog_log("Finished sector address %d", static_cast<int>(sector));
    prog_send_response(failed ? NAK : ACK, 1, "rawmode", 's', "false");
    return failed ? 1 : 0;
}
