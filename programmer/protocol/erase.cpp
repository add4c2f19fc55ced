#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/sector_expr.h"

namespace {

enum { PARTITION, START, COUNT, N_ATTRS };
const char* const kNames[N_ATTRS] = {"physical_partition_number", "start_sector",
                                     "num_partition_sectors"};

bool expression(const attr_span& span, uint64_t* value) {
    char text[kSectorExprMax];
    return attr_text(span, text, sizeof(text)) &&
           parse_sector_expression(text, sizeof(text), value);
}

}  // namespace

int handle_erase() {
    prog_state_t& s = prog_state;
    attr_span a[N_ATTRS];
    collect_attrs(kNames, a, N_ATTRS);
    uint64_t partition = 0;
    if (!a[PARTITION].present) {
        prog_log("No physical_partition_number");
        prog_send_ack(NAK);
        return 1;
    }
    if (!attr_span_number(a[PARTITION], &partition)) {
        prog_log("Failed to get physical partition number");
        prog_send_ack(NAK);
        return 1;
    }
    if (!select_partition_or_nak(partition)) {
        return 1;
    }
    int ok = 0;
    if (a[START].present && a[COUNT].present) {
        uint64_t start = 0;
        uint64_t count = 0;
        // A range that is given but unreadable must never widen into the whole disk.
        if (!expression(a[START], &start)) {
            prog_log("Failed to parse start sector");
            prog_send_ack(NAK);
            return 1;
        }
        if (!expression(a[COUNT], &count)) {
            prog_log("Failed to parse num_partition_sectors");
            prog_send_ack(NAK);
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
