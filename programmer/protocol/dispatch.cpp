#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/sector_expr.h"

namespace {

struct command {
    const char* tag;
    int (*handler)();
};

// Compared in this order; the first match runs.
const command kCommands[] = {
    {"configure", handle_configure},
    {"program", handle_program},
    {"firmwarewrite", handle_firmware_write},
    {"patch", handle_patch},
    {"setbootablestoragedrive", handle_set_bootable},
    {"ufs", handle_storage_extras},
    {"emmc", handle_storage_extras},
    {"power", handle_power},
    {"benchmark", handle_benchmark},
    {"read", handle_read},
    {"getstorageinfo", handle_storage_info},
    {"getcrc16digest", handle_crc16_digest},
    {"getsha256digest", handle_sha256_digest},
    {"erase", handle_erase},
    {"peek", handle_peek},
    {"poke", handle_poke},
    {"nop", handle_nop},
};

constexpr size_t kTagNameMax = 512;

}  // namespace

bool attr_value(char* out, size_t size) {
    return xml_get_attr_value(&prog_state.reader, out, size) == 1;
}

bool attr_number(uint64_t* value) {
    char text[kAttrValueMax];
    if (!attr_value(text, sizeof(text))) {
        return false;
    }
    bool ok = false;
    *value = parse_number(text, &ok);
    return ok;
}

int handle_nop() {
    return prog_send_ack(ACK);
}

int prog_dispatch_command() {
    xml_reader* r = &prog_state.reader;
    switch (xml_next_token(r)) {
        case XML_TOKEN_NONE:
            return 1;
        case XML_TOKEN_END:
            return xml_tag_name_is(r, "data") ? 1 : 0;
        case XML_TOKEN_START_TAG:
            break;
        default:
            return 0;
    }
    for (const command& c : kCommands) {
        if (xml_tag_name_is(r, c.tag)) {
            return c.handler();
        }
    }
    if (xml_tag_name_is(r, "?xml") || xml_tag_name_is(r, "data") || xml_tag_name_is(r, "patches")) {
        return 0;
    }
    char name[kTagNameMax];
    if (xml_get_tag_name(r, name, sizeof(name))) {
        prog_log("WARNING: Ignoring unrecognized tag '%s'. Continuing.", name);
    } else {
        prog_log("WARNING: Ignoring unrecognized tag too long to display. Continuing.");
    }
    prog_send_ack(ACK);
    return 0;
}
