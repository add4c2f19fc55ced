#include "programmer/platform/prng.h"

#include "programmer/hw/cpu.h"
#include "programmer/hw/reg.h"
#include "programmer/platform/prng_regs.h"

namespace {
// The generator answers within a few polls; one silent for this long is broken, and a broken
// source must not hang the start-up. (It runs before the timers, so it counts polls.)
constexpr uint32_t max_polls = 100000;

bool wait_bit(uint32_t reg, uint32_t bit) {
    for (uint32_t i = 0; i < max_polls; ++i) {
        if (hw::read32(reg) & bit) {
            return true;
        }
        hw::cpu_relax();
    }
    return false;
}
}  // namespace

uint32_t prng_get_data(uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0) {
        return PRNG_ERR_ARG;
    }
    if (!wait_bit(PRNG_CONFIG_STATUS, PRNG_CFG_WRITABLE)) {
        return PRNG_ERR_TIMEOUT;
    }
    if (hw::read32(PRNG_CONFIG_STATUS) & PRNG_CFG_LOCKED) {
        return PRNG_ERR_LOCKED;
    }
    hw::write32(PRNG_CONFIG, PRNG_CONFIG_VALUE);
    hw::write32(PRNG_CONTROL, PRNG_CONTROL_ENABLE);
    uint32_t done = 0;
    while (done < length) {
        if (!wait_bit(PRNG_STATUS, PRNG_STATUS_READY)) {
            return PRNG_ERR_TIMEOUT;
        }
        const uint32_t word = hw::read32(PRNG_DATA);
        for (uint32_t i = 0; i < 4 && done < length; ++i) {
            buffer[done++] = static_cast<uint8_t>(word >> (8 * i));
        }
    }
    return PRNG_OK;
}
