#include "programmer/sim/events.h"

#include <cstdio>

namespace sim {

static std::string describe(uint32_t address, bool write, const std::string& why) {
    char where[16];
    std::snprintf(where, sizeof where, "0x%08x", static_cast<unsigned>(address));
    return std::string(write ? "write to " : "read of ") + where + ": " + why;
}

bus_fault::bus_fault(uint32_t address_, bool write_, const std::string& why)
    : std::runtime_error(describe(address_, write_, why)), address(address_), write(write_) {}

}  // namespace sim
