// The board's RAM as the emulated chip holds it: every region the programmer reaches through
// hw::fixed_region, at the addresses of the image's memory map.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

class chip;

struct memory_area {
    uint32_t base;
    uint32_t size;
    const char* name;
};

// The default regions, in address order.
std::span<const memory_area> board_memory();

// Adds every default region to the chip's bus as zero-filled memory.
void add_board_memory(chip& c);

}  // namespace sim
