// The emulated chip's body: its memory regions, so that a host's peek at a register or at
// nothing is refused instead of faulting the bus.
#include "programmer/protocol/memory_range.h"
#include "programmer/sim/chip.h"

bool prog_memory_reachable(uint32_t base, uint32_t size) {
    return size > 0 && base <= UINT32_MAX - (size - 1) && sim::chip::exists() &&
           sim::chip::current().bus().is_memory(base, size);
}
