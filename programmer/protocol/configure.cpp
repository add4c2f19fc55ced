#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/sector_expr.h"
#include "programmer/usb/usb_bulk.h"

#ifndef PROG_TARGET_NAME
#define PROG_TARGET_NAME "vendor-soc"
#endif

namespace {

constexpr uint64_t kMaxDigestTableBytes = kDigestTableSize;
// The last slot chains to the next table, so a table needs one more slot for any data.
constexpr uint64_t kMinTableSlots = 2;
constexpr int32_t kMaxPayloadFromTarget = 4096;

bool flag_set(const char* value) {
    return value[0] == '1';
}

}  // namespace

int handle_configure() {
    prog_state_t& s = prog_state;
    xml_reader* r = &s.reader;
    s.skip_write = 0;
    s.always_validate = 0;
    s.verbose = 0;
    s.ack_every_num_packets = 0;

    bool ok = true;
    char value[kAttrValueMax];
    while (xml_next_token(r) == XML_TOKEN_ATTRIBUTE) {
        const bool have_value = attr_value(value, sizeof(value));
        bool parsed = false;
        uint64_t number = 0;
        if (have_value) {
            number = parse_number(value, &parsed);
        }
        if (xml_attr_name_is(r, "MaxPayloadSizeToTargetInBytes")) {
            if (!parsed) {
                prog_log("Failed to get max payload size");
                ok = false;
            } else if (number == 0) {
                prog_log("Host's payload to target size is zero");
                ok = false;
            } else if (number > kMaxPayloadToTarget) {
                prog_log("Host's payload to target size is too large");
                ok = false;
            } else {
                s.max_payload_to_target = number;
            }
        } else if (xml_attr_name_is(r, "MaxDigestTableSizeInBytes")) {
            if (!parsed) {
                prog_log("Failed to get max hash table size");
                ok = false;
            } else if (number > kMaxDigestTableBytes) {
                prog_log("Host's hash buffer size is too large");
                ok = false;
            } else if (number != 0 && number / kDigestSize < kMinTableSlots) {
                // One slot would only ever chain to the next table and never cover data.
                prog_log("Host's hash buffer size is too small");
                ok = false;
            } else if (number != 0) {
                s.hashes_per_table = number / kDigestSize;
            }
        } else if (xml_attr_name_is(r, "ZlpAwareHost")) {
            if (have_value && value[0] == '0') {
                usb_bulk_set_zlp(false);
            }
        } else if (xml_attr_name_is(r, "SkipWrite")) {
            if (have_value && flag_set(value)) {
                s.skip_write = 1;
                prog_log("skipping write");
            }
        } else if (xml_attr_name_is(r, "AckRawData")) {
            if (have_value && flag_set(value)) {
                s.ack_every_num_packets = 1;
            }
        } else if (xml_attr_name_is(r, "AckRawDataEveryNumPackets")) {
            if (parsed && number <= UINT32_MAX) {
                s.ack_every_num_packets = static_cast<uint32_t>(number);
            } else {
                s.ack_every_num_packets = 0;
                prog_log("Failed to get ack_raw_data_every");
                ok = false;
            }
        } else if (xml_attr_name_is(r, "AlwaysValidate")) {
            if (have_value && flag_set(value)) {
                s.always_validate = 1;
            }
        } else if (xml_attr_name_is(r, "Verbose")) {
            if (have_value && flag_set(value)) {
                s.verbose = 1;
            }
        }
    }

    prog_log("logbuf@0x%08X vorl@0x%08X",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(&s.msg_ring)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(&s)));
    return prog_send_response(ok ? ACK : NAK, 8, "MinVersionSupported", 'd', 1, "MemoryName", 's',
                              "eMMC", "MaxPayloadSizeFromTargetInBytes", 'd', kMaxPayloadFromTarget,
                              "MaxPayloadSizeToTargetInBytes", 't', s.max_payload_to_target,
                              "MaxPayloadSizeToTargetInBytesSupported", 'd',
                              static_cast<int>(kMaxPayloadToTarget), "MaxXMLSizeInBytes", 'd',
                              static_cast<int>(kXmlDocumentSize), "Version", 'd', 1, "TargetName",
                              's', PROG_TARGET_NAME);
}
