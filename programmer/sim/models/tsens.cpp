#include "programmer/sim/models/tsens.h"

#include "programmer/platform/tsens_regs.h"
#include "programmer/sim/events.h"

namespace sim {

uint32_t tsens::read32(uint32_t offset) {
    const uint32_t addr = TSENS_BASE + offset;
    if (addr == TSENS_CTRL) {
        return enabled_ ? TSENS_CTRL_EN : 0;
    }
    for (uint32_t i = 0; i < sensors; ++i) {
        if (addr != tsens_status(i)) {
            continue;
        }
        if (!enabled_ || never_valid) {
            return 0;
        }
        int16_t t = deci_c[i];
        if (i == 0) {
            ++scans;
            if (!sensor0_script.empty()) {
                t = sensor0_script.front();
                sensor0_script.pop_front();
            }
        }
        return TSENS_STATUS_VALID | static_cast<uint16_t>(t);
    }
    throw bus_fault(addr, false, "no such temperature-sensor register");
}

void tsens::write32(uint32_t offset, uint32_t value) {
    const uint32_t addr = TSENS_BASE + offset;
    if (addr != TSENS_CTRL) {
        throw bus_fault(addr, true, "no such temperature-sensor register");
    }
    enabled_ = (value & TSENS_CTRL_EN) != 0;
}

}  // namespace sim
