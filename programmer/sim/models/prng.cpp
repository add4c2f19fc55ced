#include "programmer/sim/models/prng.h"

#include "programmer/platform/prng_regs.h"
#include "programmer/sim/events.h"

namespace sim {

void prng::reset() {
    config = 0;
    control = 0;
}

uint32_t prng::read32(uint32_t offset) {
    const uint32_t addr = PRNG_BASE + offset;
    switch (addr) {
        case PRNG_DATA: {
            if (control != PRNG_CONTROL_ENABLE || never_ready) {
                throw bus_fault(addr, false, "random data read while no word is ready");
            }
            const uint32_t i = data_reads++;
            if (i < words.size()) {
                return words[i];
            }
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
            return state_;
        }
        case PRNG_STATUS:
            return control == PRNG_CONTROL_ENABLE && !never_ready ? PRNG_STATUS_READY : 0;
        case PRNG_CONFIG:
            return config;
        case PRNG_CONTROL:
            return control;
        case PRNG_CONFIG_STATUS:
            return (never_writable ? 0 : PRNG_CFG_WRITABLE) | (locked ? PRNG_CFG_LOCKED : 0);
        default:
            throw bus_fault(addr, false, "no such random-number register");
    }
}

void prng::write32(uint32_t offset, uint32_t value) {
    const uint32_t addr = PRNG_BASE + offset;
    switch (addr) {
        case PRNG_CONFIG:
        case PRNG_CONTROL:
            if (locked || never_writable) {
                throw bus_fault(addr, true, "random-number configuration is locked");
            }
            (addr == PRNG_CONFIG ? config : control) = value;
            return;
        default:
            throw bus_fault(addr, true, "no such random-number register");
    }
}

}  // namespace sim
