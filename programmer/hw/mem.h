// Fixed memory: a pointer to a physical region that the memory map places at a fixed address
// (internal memory, shared memory, the protocol buffers, the crash area).
#pragma once

#include <cstddef>
#include <cstdint>

#include "programmer/hw/reg.h"

namespace hw {

#if defined(VENDOR_IMAGE)
inline void* fixed_region(paddr_t base, uint32_t /*size*/) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(base));
}
// On the chip every range that does not wrap is reachable; a bad one aborts into the error
// handler as any access would.
inline bool is_memory(paddr_t base, uint32_t size) {
    return size > 0 && base <= UINT32_MAX - (size - 1);
}
#else
// Host build: the emulated chip's memory that covers [base, base + size); a region that no
// memory model covers entirely is a bus fault.
void* fixed_region(paddr_t base, uint32_t size);
// Whether [base, base + size) is memory that fixed_region reaches: on the emulated chip only its
// memory regions are, so an access to a register or to nothing is refused before it faults.
bool is_memory(paddr_t base, uint32_t size);
#endif

template <typename T>
T* fixed(paddr_t base) {
    return static_cast<T*>(fixed_region(base, sizeof(T)));
}

}  // namespace hw
