#include "programmer/protocol/prog_state.h"

#include <cstring>

#include "programmer/hw/mem.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/transport.h"
#include "programmer/protocol/validation.h"
#include "programmer/usb/usb_bulk.h"

// Static and at one place for the whole run: the banner tells a debugger where it is.
prog_state_t prog_state;

namespace {

constexpr size_t kRootNameMax = 512;

// What a host may change with "configure", as a fresh host finds it.
void session_defaults(prog_state_t& s) {
    s.max_payload_to_target = kMaxPayloadToTarget;
    s.skip_write = 0;
    s.always_validate = 0;
    s.verbose = 0;
    s.ack_every_num_packets = 0;
}

}  // namespace

void prog_bus_reset() {
    session_defaults(prog_state);
    validation_reset();
}

void prog_state_init() {
    prog_state_t& s = prog_state;
    // Zero already at a cold start; after a restart nothing of the previous run may survive
    // (pending storage extras, the old digest table).
    memset(&s, 0, sizeof(s));
    uint8_t* rx_area =
        static_cast<uint8_t*>(hw::fixed_region(kProtocolBufferBase, kProtocolRxArea));
    s.rx_buffer[0] = rx_area;
    s.rx_buffer[1] = rx_area + kRxBufferSize;
    s.tx_buffer = static_cast<char*>(hw::fixed_region(kProtocolTxBase, kTxBufferSize));
    xml_reader_init(&s.reader, nullptr, 0);
    xml_writer_init(&s.writer, s.tx_buffer, kTxBufferSize);
    s.transfer_error = 0;
    s.rx_bytes = 0;
    s.rx_done = 0;
    s.tx_done = 0;
    s.tx_bytes = 0;
    s.tx_total = 0;
    s.rx_total = 0;
    s.rx_error_count = 0;
    s.rx_packet_count = 0;
    s.rx_queued = 0;
    s.rx_index = 0;
    s.validation_mode = 1;
    s.msg_ring_index = 0;
    s.msg_ring_reserved = 0;
    prog_storage_reset_handles(&s.storage);
    session_defaults(s);
    validation_reset();
}

uint32_t prog_storage_init() {
    return prog_storage_open_all(&prog_state.storage) ? 1u : 0u;
}

// Nothing of the bulk layer needs setting up before the clocks; it starts in prog_usb_start.
void prog_usb_boot_hook() {}

void prog_usb_start() {
    usb_bulk_start();
}

bool xml_check_prolog() {
    xml_reader* r = &prog_state.reader;
    int token = xml_next_token(r);
    while (token != XML_TOKEN_NONE && token != XML_TOKEN_START_TAG) {
        token = xml_next_token(r);
    }
    if (token != XML_TOKEN_START_TAG || !xml_tag_name_is(r, "?xml")) {
        return false;
    }
    do {
        token = xml_next_token(r);
    } while (token != XML_TOKEN_NONE && token != XML_TOKEN_START_TAG);
    if (token != XML_TOKEN_START_TAG) {
        return false;
    }
    char root[kRootNameMax];
    if (!xml_get_tag_name(r, root, sizeof(root))) {
        return false;  // a root name beyond 511 characters can never be matched
    }
    for (;;) {
        token = xml_next_token(r);
        switch (token) {
            case XML_TOKEN_NONE:
            case XML_TOKEN_TEXT:
                return false;
            case XML_TOKEN_END:
                if (xml_tag_name_is(r, root)) {
                    return true;
                }
                break;
            default:
                break;
        }
    }
}

int prog_read_xml_packet() {
    prog_state_t& s = prog_state;
    const uint64_t limit =
        s.max_payload_to_target < kXmlDocumentSize ? s.max_payload_to_target : kXmlDocumentSize;
    uint8_t* packet = nullptr;
    uint64_t length = 0;
    for (;;) {
        const int rc = prog_transport_read(&packet, limit, &length);
        if (length > 0) {
            if (rc != TRANSPORT_OK) {
                return rc;
            }
            break;
        }
    }

    xml_reader_init(&s.reader, reinterpret_cast<const char*>(packet), length);
    if (!xml_check_prolog()) {
        prog_log("XML (%d bytes) not validated", static_cast<int>(length));
        prog_send_ack(NAK);
        xml_reader_init(&s.reader, nullptr, 0);
        return 0;
    }
    if (length > kXmlDocumentSize) {
        prog_log("XML file cannot fit in buffer");
        xml_reader_init(&s.reader, nullptr, 0);
        return 0;
    }
    memcpy(s.xml_document, packet, length);
    xml_reader_init(&s.reader, s.xml_document, length);
    // A handler that failed (1, or a transport or validation code) ends the document: what
    // follows may rest on data that never arrived.
    int result = 0;
    do {
        result = prog_dispatch_command();
    } while (result == 0);
    return result;
}

void prog_command_loop() {
    bool banner_sent = false;
    for (;;) {
        prog_read_xml_packet();
        if (!banner_sent) {
            prog_log("logbuf@0x%08X vorl@0x%08X",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(&prog_state.msg_ring)),
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(&prog_state)));
            banner_sent = true;
        }
    }
}
