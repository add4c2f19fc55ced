// Typed events that end a run of the programmer on the emulated chip. Code that never returns on
// the real chip (the endless stop, a reset, a power-off) throws one of these in host builds; the
// owner of the emulated chip (a test, the device process) catches it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sim {

// The endless stop. `registers_cleared`: the general registers were wiped first (a nested
// exception or a failed stack check).
struct halt_event {
    bool registers_cleared = false;
};

struct reset_event {};  // a reset through the reset register or the power-management chip

struct poweroff_event {};  // power removed: PS_HOLD dropped and the chip switched off

// An access to an address that no model claims, or a model refusing an access.
struct bus_fault : std::runtime_error {
    bus_fault(uint32_t address, bool write, const std::string& why);
    uint32_t address;
    bool write;
};

}  // namespace sim
