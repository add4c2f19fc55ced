#include "programmer/protocol/xml_writer.h"

#include <cstdio>
#include <cstring>

void xml_writer_init(xml_writer* w, char* buffer, uint64_t capacity) {
    w->buffer = buffer;
    w->capacity = buffer == nullptr ? 0 : capacity;
    w->length = 0;
    xml_writer_reset(w);
}

void xml_writer_reset(xml_writer* w) {
    w->length = 0;
    w->checkpoint_buffer = w->buffer;
    w->checkpoint_capacity = w->capacity;
    w->checkpoint_length = 0;
}

int xml_write_raw(xml_writer* w, const void* bytes, uint64_t n) {
    if (w->buffer == nullptr || w->length > w->capacity || n > w->capacity - w->length) {
        return 0;
    }
    if (n > 0) {
        memcpy(w->buffer + w->length, bytes, n);
    }
    w->length += n;
    return 1;
}

int xml_write_vfmt(xml_writer* w, const char* format, va_list args) {
    if (w->buffer == nullptr || w->length >= w->capacity) {
        return 0;
    }
    const uint64_t free_bytes = w->capacity - w->length;
    // The formatter needs room for its terminating zero, so the text must be shorter than the
    // free space; the zero itself is not part of the element.
    const int n = vsnprintf(w->buffer + w->length, static_cast<size_t>(free_bytes), format, args);
    if (n < 0 || static_cast<uint64_t>(n) >= free_bytes) {
        return 0;
    }
    w->length += static_cast<uint64_t>(n);
    return 1;
}

int xml_write_fmt(xml_writer* w, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int ok = xml_write_vfmt(w, format, args);
    va_end(args);
    return ok;
}

int xml_write_start_tag(xml_writer* w, const char* name) {
    return xml_write_fmt(w, "<%s>", name);
}
int xml_write_open_tag(xml_writer* w, const char* name) {
    return xml_write_fmt(w, "<%s", name);
}
int xml_write_attr(xml_writer* w, const char* name, const char* value) {
    return xml_write_fmt(w, " %s=\"%s\"", name, value);
}

int xml_write_attr_raw(xml_writer* w, const char* name, const char* value, uint64_t n) {
    const uint64_t name_len = strlen(name);
    if (w->buffer == nullptr || w->length > w->capacity ||
        name_len + n + 4 > w->capacity - w->length) {
        return 0;
    }
    char* p = w->buffer + w->length;
    *p++ = ' ';
    memcpy(p, name, name_len);
    p += name_len;
    *p++ = '=';
    *p++ = '"';
    if (n > 0) {
        memcpy(p, value, n);
    }
    p += n;
    *p++ = '"';
    w->length += name_len + n + 4;
    return 1;
}

int xml_write_close_empty(xml_writer* w) {
    return xml_write_fmt(w, " />");
}
int xml_write_end_tag(xml_writer* w, const char* name) {
    return xml_write_fmt(w, "</%s>", name);
}
