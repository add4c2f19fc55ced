// Pull tokenizer over a command document, in place and allocation-free: tokens are positions
// into the caller's buffer until a getter copies a span out.
#pragma once

#include <cstddef>
#include <cstdint>

enum xml_token : int {
    XML_TOKEN_NONE = 0,  // end of input or a syntax error
    XML_TOKEN_START_TAG = 1,
    XML_TOKEN_ATTRIBUTE = 2,
    XML_TOKEN_TEXT = 3,
    XML_TOKEN_END = 4,  // end tag, end of a self-closing element or of a "<?" declaration
    XML_TOKEN_COMMENT = 5,
};

struct xml_reader {
    const char* buffer;
    uint64_t length;
    uint64_t position;
    uint8_t state;  // 0..17
    uint64_t depth;
    uint64_t tag_name_start;
    uint64_t tag_name_end;
    uint64_t attr_name_start;
    uint64_t attr_name_end;
    uint64_t attr_value_start;
    uint64_t attr_value_end;
    uint64_t text_start;
    uint64_t comment_start;
    uint64_t comment_end;
};

// Marks keep their old values; a null buffer with length 0 detaches the reader.
void xml_reader_init(xml_reader* reader, const char* buffer, uint64_t length);
int xml_next_token(xml_reader* reader);

// Copy the marked span and a terminating zero; 0 (nothing copied) when it does not fit.
int xml_get_tag_name(const xml_reader* reader, char* out, size_t size);
int xml_get_attr_name(const xml_reader* reader, char* out, size_t size);
int xml_get_attr_value(const xml_reader* reader, char* out, size_t size);

// The marked span equals `name` (same length), folding only A-Z.
bool xml_tag_name_is(const xml_reader* reader, const char* name);
bool xml_attr_name_is(const xml_reader* reader, const char* name);

int strncasecmp_ascii(const char* a, const char* b, size_t n);
