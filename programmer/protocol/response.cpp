#include "programmer/protocol/response.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/transport.h"

namespace {

constexpr const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// Pieces that do not fit are refused whole; the rest of the element still goes out.
void begin_element(xml_writer* w, const char* name) {
    xml_write_raw(w, kDeclaration, sizeof(kDeclaration) - 1);
    xml_write_start_tag(w, "data");
    xml_write_open_tag(w, name);
}

void end_element(xml_writer* w) {
    xml_write_close_empty(w);
    xml_write_end_tag(w, "data");
}

}  // namespace

void prog_flush_output() {
    xml_writer* w = &prog_state.writer;
    if (w->length > 0) {
        prog_usb_write(w->buffer, w->length);
    }
    xml_writer_reset(w);
}

int prog_send_response(int ack, int count, ...) {
    xml_writer* w = &prog_state.writer;
    begin_element(w, "response");
    xml_write_attr(w, "value", ack == ACK ? "ACK" : "NAK");

    va_list args;
    va_start(args, count);
    char value[kResponseValueMax + 1];
    for (int i = 0; i < count; ++i) {
        const char* name = va_arg(args, const char*);
        const int kind = va_arg(args, int);
        int n = -1;
        switch (kind) {
            case 'c':
                n = snprintf(value, sizeof(value), "%c", va_arg(args, int));
                break;
            case 'd':
                n = snprintf(value, sizeof(value), "%d", va_arg(args, int));
                break;
            case 's':
                n = snprintf(value, sizeof(value), "%s", va_arg(args, const char*));
                break;
            case 't':
                n = snprintf(value, sizeof(value), "%llu",
                             static_cast<unsigned long long>(va_arg(args, uint64_t)));
                break;
            default:
                break;
        }
        if (n < 0 || n > kResponseValueMax) {
            va_end(args);
            // An abandoned element must not leak into the next one.
            xml_writer_reset(w);
            return -1;
        }
        xml_write_attr_raw(w, name, value, static_cast<uint64_t>(n));
    }
    va_end(args);

    end_element(w);
    prog_flush_output();
    return 0;
}

int prog_send_ack(int ack) {
    return prog_send_response(ack, 0);
}

static void send_log_text(const char* text) {
    xml_writer* w = &prog_state.writer;
    begin_element(w, "log");
    xml_write_attr(w, "value", text);
    end_element(w);
    prog_flush_output();
}

void prog_log(const char* format, ...) {
    char text[kLogTextMax + 1];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        text[0] = '\0';
    }
    send_log_text(text);
}

void prog_log_hex(const char* caption, const uint8_t* bytes, uint32_t n) {
    char text[kLogTextMax + 1];
    const size_t caption_len = strlen(caption);
    if (caption_len + 2 * static_cast<uint64_t>(n) + 1 > sizeof(text)) {
        return;
    }
    static const char kHex[] = "0123456789ABCDEF";
    memcpy(text, caption, caption_len);
    char* p = text + caption_len;
    for (uint32_t i = 0; i < n; ++i) {
        *p++ = kHex[bytes[i] >> 4];
        *p++ = kHex[bytes[i] & 0xf];
    }
    *p = '\0';
    send_log_text(text);
}

void msg_ring_printf(const char* format, ...) {
    const uint32_t index = prog_state.msg_ring_index % kMsgRingEntries;
    va_list args;
    va_start(args, format);
    vsnprintf(prog_state.msg_ring[index], kMsgRingEntrySize, format, args);
    va_end(args);
    prog_state.msg_ring_index = (index + 1) % kMsgRingEntries;
    // The word after the index marks where the newest entry ends for a debugger.
    prog_state.msg_ring_reserved = 0;
}
