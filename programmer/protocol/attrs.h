// Attributes of the current start tag, kept as spans of the document until a handler asks for a
// value: no handler needs room for every value at once.
#pragma once

#include <cstddef>
#include <cstdint>

struct attr_span {
    uint64_t start;
    uint64_t end;
    bool present;
};

// Reads the attribute tokens of the current tag; names are compared without regard to case and
// the last occurrence of a name wins.
void collect_attrs(const char* const* names, attr_span* spans, int count);
// Copies a value; false when absent or when it does not fit `size` with its zero.
bool attr_text(const attr_span& span, char* out, size_t size);
// A value read by parse_number; false when absent, too long or not a number.
bool attr_span_number(const attr_span& span, uint64_t* value);

// The checks every sector command makes, each with its log and a NAK on failure: the sector
// size against the card, then the partition. False when the command must stop.
bool check_sector_size(const attr_span& size_span);
bool select_partition_or_nak(uint64_t partition);
