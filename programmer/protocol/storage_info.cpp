#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"

int handle_storage_info() {
    static const char* const kNames[] = {"physical_partition_number"};
    attr_span partition_span;
    collect_attrs(kNames, &partition_span, 1);
    uint64_t partition = 0;
    if (!attr_span_number(partition_span, &partition)) {
        prog_log("Failed to get physical partition number");
        prog_send_ack(NAK);
        return 1;
    }
    if (!select_partition_or_nak(partition)) {
        return 1;
    }
    const int logged = storage_log_info(&prog_state.storage);
    prog_send_ack(logged ? ACK : NAK);
    return logged ? 0 : 1;
}
