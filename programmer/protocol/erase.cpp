#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"

namespace {

enum { PARTITION, START, COUNT, N_ATTRS };
const char* const kNames[N_ATTRS] = {"physical_partition_number", "start_sector",
                                     "num_partition_sectors"};

}  // namespace

int handle_erase() {
    prog_state_t& s = prog_state;
    attr_span a[N_ATTRS];
    collect_attrs(kNames, a, N_ATTRS);
    uint64_t partition = 0;
    if (!partition_attr_or_nak(a[PARTITION], partition_absent::nak, &partition) ||
        !select_partition_or_nak(partition)) {
        return 1;
    }
    int ok = 0;
    if (a[START].present && a[COUNT].present) {
        uint64_t start = 0;
        uint64_t count = 0;
        // A range that is given but unreadable must never widen into the whole disk.
        if (!sector_expr_attr_or_nak(a[START], "start sector", &start) ||
            !sector_expr_attr_or_nak(a[COUNT], "num_partition_sectors", &count)) {
            return 1;
        }
        prog_log("start %llu, num %llu", static_cast<unsigned long long>(start),
                 static_cast<unsigned long long>(count));
        ok = storage_erase_sectors(&s.storage, start, count);
    } else {
        prog_log("Erasing whole disk.");
        ok = storage_erase_all(&s.storage);
    }
    prog_send_ack(ok ? ACK : NAK);
    return ok ? 0 : 1;
}
