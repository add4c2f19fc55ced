// A small DER reader: every element's content must lie inside its parent, and nothing is read
// before its length has been checked against what remains.
#pragma once

#include <cstdint>

// Tag numbers as reported: universal class without the constructed bit, context-specific class
// as the whole identifier byte, application and private classes as 0.
enum : uint32_t {
    der_boolean = 1,
    der_integer = 2,
    der_bit_string = 3,
    der_octet_string = 4,
    der_oid = 6,
    der_sequence = 16,
    der_set = 17,
    der_utc_time = 23,
    der_generalized_time = 24,
};

constexpr uint32_t der_max_length = 0xFFFF;

struct der_cursor {
    const uint8_t* pos;
    const uint8_t* end;
    uint32_t remaining;
};

void der_init(der_cursor* c, const uint8_t* data, uint32_t len);
inline bool der_at_end(const der_cursor* c) {
    return c->remaining == 0;
}

// Reads the next element: its tag, a cursor over its content, and the start of the element.
// 0, or 3 for a malformed header or a length beyond what remains.
[[nodiscard]] int der_next(der_cursor* c, uint32_t* tag, der_cursor* content,
                           const uint8_t** start = nullptr);
// The tag of the next element without consuming it; 3 at the end or for a bad identifier.
[[nodiscard]] int der_peek_tag(const der_cursor* c, uint32_t* tag);
// Steps past `count` whole elements; 0 or 3.
[[nodiscard]] int der_skip(der_cursor* c, uint32_t count);
