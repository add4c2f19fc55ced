#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"

int handle_storage_extras() {
    prog_state_t& s = prog_state;
    xml_reader* r = &s.reader;
    bool ok = true;
    bool display = false;
    bool commit = false;
    char name[kAttrValueMax];
    char value[kAttrValueMax];
    while (xml_next_token(r) == XML_TOKEN_ATTRIBUTE) {
        const bool have_value = attr_value(value, sizeof(value));
        if (xml_attr_name_is(r, "display")) {
            display = have_value && value[0] == '1';
        } else if (xml_attr_name_is(r, "commit")) {
            commit = have_value && value[0] == '1';
        } else if (!xml_get_attr_name(r, name, sizeof(name))) {
            prog_log("Invalid storage extra parameter %s", "(too long to display)");
            ok = false;
        } else if (!have_value || !storage_set_extra(&s.storage, name, value)) {
            prog_log("Invalid storage extra parameter %s", name);
            ok = false;
        }
    }
    if (display) {
        storage_log_extras(&s.storage);
    }
    if (!ok) {
        return prog_send_ack(NAK);
    }
    if (commit) {
        if (!storage_select_partition(&s.storage, 0)) {
            prog_log("Could not open partition for creating new drives");
            return prog_send_ack(NAK);
        }
        if (!storage_commit_extras(&s.storage)) {
            prog_log("Failed to set storage extra parameters");
            return prog_send_ack(NAK);
        }
        prog_log("Set storage parameters successfully");
    }
    return prog_send_ack(ACK);
}
