#include "programmer/sim/models/fuses.h"

#include "programmer/sim/events.h"

namespace sim {

uint32_t fuses::row(uint32_t addr) const {
    const auto it = rows_.find(addr);
    return it == rows_.end() ? 0 : it->second;
}

uint32_t fuses::read32(uint32_t offset) {
    const uint32_t addr = base + offset;
    if (failing_.count(addr) != 0) {
        throw bus_fault(addr, false, "fuse read failed");
    }
    const auto it = special_.find(addr);
    if (it != special_.end() && it->second.read) {
        return it->second.read();
    }
    return row(addr);
}

void fuses::write32(uint32_t offset, uint32_t value) {
    const auto it = special_.find(base + offset);
    if (it != special_.end() && it->second.write) {
        it->second.write(value);
        return;
    }
    throw bus_fault(base + offset, true, "fuses are read-only");
}

}  // namespace sim
