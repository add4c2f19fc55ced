// Whether peek and poke may touch [base, base + size) through the fixed-memory seam. On the chip
// every address that does not wrap is reachable (a bad one aborts into the error handler); on
// the emulated chip only its memory regions are.
#pragma once

#include <cstdint>

bool prog_memory_reachable(uint32_t base, uint32_t size);
