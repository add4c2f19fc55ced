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

// What a command does when it has no partition attribute: most NAK it, but hosts count on no
// answer at all from some.
enum class partition_absent { nak, no_answer };

// The sector attributes, each with its log and a NAK when it is unusable. False when the
// command must stop.
bool partition_attr_or_nak(const attr_span& span, partition_absent absent, uint64_t* partition);
// A plain number.
bool sector_count_attr_or_nak(const attr_span& span, uint64_t* count);
// A sector expression; `what` names it in the log ("start sector", "num_partition_sectors").
bool sector_expr_or_nak(char* text, size_t size, const char* what, uint64_t* value);
bool sector_expr_attr_or_nak(const attr_span& span, const char* what, uint64_t* value);

// The attributes of a command over a run of sectors read and checked in the order the digest
// and read commands share: partition, sector count, then the sector size. The start sector is
// left as a span, for after the partition it counts in is selected.
struct sector_run {
    uint64_t partition;
    uint64_t count;
    attr_span start;
};
bool sector_run_attrs_or_nak(partition_absent absent, sector_run* run);

// That `count` sectors from `start` lie inside the selected partition; logged and NAKed when
// they do not, before any data moves.
bool sector_range_fits_or_nak(uint64_t start, uint64_t count);

// Whole sectors that fit one transfer to the target; 0, logged and NAKed, when not one does.
uint64_t payload_chunk_sectors_or_nak();
