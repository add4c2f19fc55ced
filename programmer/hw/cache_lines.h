// Which cache lines a range maintenance operation touches, and which of them the range covers
// only in part (those hold a neighbour's bytes too, so an invalidate must clean them first).
#pragma once

#include <cstdint>

namespace hw {

struct line_span {
    uint32_t first;  // address of the first line
    uint32_t last;   // address of the last line
    bool first_partial;
    bool last_partial;
};

// `line` is a power of two. False for an empty range. A range that would run past the top of
// the address space ends there.
constexpr bool cache_line_span(uint32_t addr, uint32_t size, uint32_t line, line_span* out) {
    if (size == 0) {
        return false;
    }
    const uint64_t end = uint64_t{addr} + size;  // one past the last byte
    const uint32_t last_byte = end > 0xffffffffull ? 0xffffffffu : static_cast<uint32_t>(end - 1);
    const uint32_t mask = line - 1;
    out->first = addr & ~mask;
    out->last = last_byte & ~mask;
    out->first_partial = (addr & mask) != 0;
    out->last_partial = ((last_byte + 1) & mask) != 0;
    return true;
}

}  // namespace hw
