#include "programmer/protocol/memory_range.h"

bool prog_memory_reachable(uint32_t base, uint32_t size) {
    return size > 0 && base <= UINT32_MAX - (size - 1);
}
