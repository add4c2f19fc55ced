#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"

int handle_set_bootable() {
    static const char* const kNames[] = {"value"};
    attr_span value_span;
    collect_attrs(kNames, &value_span, 1);
    if (!value_span.present) {
        prog_log("Could not find bootable drive value.");
        prog_send_ack(NAK);
        return 1;
    }
    uint64_t drive = 0;
    if (!attr_span_number(value_span, &drive)) {
        prog_log("Failed to get bootable drive");
        prog_send_ack(NAK);
        return 1;
    }
    if (!storage_select_partition(&prog_state.storage, drive) ||
        !storage_set_bootable(&prog_state.storage)) {
        prog_log("Failed to set bootable drive to %d.", static_cast<int>(drive));
        prog_send_ack(NAK);
        return 1;
    }
    prog_log("Set bootable drive to %d.", static_cast<int>(drive));
    return prog_send_ack(ACK);
}
