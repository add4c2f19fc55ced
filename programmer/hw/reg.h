// Register access by physical address: the one way programmer code touches a hardware block.
#pragma once

#include <cstdint>

namespace hw {

using paddr_t = uint32_t;  // the chip's physical address space is 32 bits wide

#if defined(VENDOR_IMAGE)
inline uint32_t read32(paddr_t addr) {
    return *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(addr));
}
inline void write32(paddr_t addr, uint32_t value) {
    *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(addr)) = value;
}
#else
// Host build: served by the emulated chip's register bus; an address that no block model
// claims is a bus fault, which catches wrong constants.
uint32_t read32(paddr_t addr);
void write32(paddr_t addr, uint32_t value);
#endif

// Read-modify-write of the bits in `mask`.
inline void rmw32(paddr_t addr, uint32_t mask, uint32_t value) {
    write32(addr, (read32(addr) & ~mask) | (value & mask));
}

}  // namespace hw
