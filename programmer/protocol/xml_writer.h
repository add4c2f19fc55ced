// Appends response and log text to a fixed buffer; an append that does not fit is refused whole
// and leaves the buffer as it was. Nothing is escaped.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct xml_writer {
    char* buffer;
    uint64_t capacity;
    uint64_t length;
    // Only the reset touches these.
    char* checkpoint_buffer;
    uint64_t checkpoint_capacity;
    uint64_t checkpoint_length;
};

void xml_writer_init(xml_writer* writer, char* buffer, uint64_t capacity);
void xml_writer_reset(xml_writer* writer);

int xml_write_raw(xml_writer* writer, const void* bytes, uint64_t n);
int xml_write_fmt(xml_writer* writer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int xml_write_vfmt(xml_writer* writer, const char* format, va_list args);
int xml_write_start_tag(xml_writer* writer, const char* name);
int xml_write_open_tag(xml_writer* writer, const char* name);
int xml_write_attr(xml_writer* writer, const char* name, const char* value);
int xml_write_attr_raw(xml_writer* writer, const char* name, const char* value, uint64_t n);
int xml_write_close_empty(xml_writer* writer);
int xml_write_end_tag(xml_writer* writer, const char* name);
