#include "programmer/sim/memory_map.h"

#include "programmer/sim/chip.h"

namespace sim {
namespace {

// The image, its stacks and RW data all lie in the first 512 KB of on-chip RAM; the crash
// save copies exactly that window, so it is one region here.
constexpr memory_area areas[] = {
    {0x00210000, 0x9000, "protocol buffers"}, {0x00219000, 5952, "command-phase scratch"},
    {0x00224000, 0x4000, "debug image"},      {0x08000000, 0x80000, "on-chip RAM"},
    {0x08600000, 0x10000, "shared IMEM"},     {0x86300000, 0x100000, "shared memory"},
    {0x86700000, 0xe0000, "non-cached area"}, {0x8f600000, 0x160400, "crash dump area"},
};

}  // namespace

std::span<const memory_area> board_memory() {
    return areas;
}

void add_board_memory(chip& c) {
    for (const memory_area& a : areas) {
        c.bus().add_memory(a.base, a.size, a.name);
    }
}

}  // namespace sim
