#include "programmer/platform/tsens.h"

#include "programmer/hw/reg.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/timer.h"
#include "programmer/platform/tsens_regs.h"

namespace {
// A conversion takes a few hundred microseconds; 5 ms without one means a dead sensor.
constexpr uint32_t ready_polls = 5000;

bool read_sensor(uint32_t i, int32_t* deci_c) {
    for (uint32_t n = 0; n < ready_polls; ++n) {
        const uint32_t s = hw::read32(tsens_status(i));
        if (s & TSENS_STATUS_VALID) {
            *deci_c = static_cast<int16_t>(s & 0xffff);
            return true;
        }
        boot_busywait(1);
    }
    return false;
}
}  // namespace

uint32_t tsens_init() {
    hw::write32(TSENS_CTRL, TSENS_CTRL_EN);
    int32_t t = 0;
    return read_sensor(0, &t) ? TSENS_OK : TSENS_ERR_NOT_READY;
}

uint32_t tsens_boot_check() {
    bool hot = false;
    bool cold = false;
    for (uint32_t i = 0; i < TSENS_SENSORS; ++i) {
        int32_t t = 0;
        if (!read_sensor(i, &t)) {
            boot_raise(BOOT_TSENS_FILE, TSENS_LINE_READ_TIMEOUT,
                       BOOT_ERR_MOD_TSENS | TSENS_ERR_NOT_READY);
        }
        hot = hot || t > TSENS_BOOT_MAX_DECI_C;
        cold = cold || t < TSENS_BOOT_MIN_DECI_C;
    }
    if (hot) {
        return TSENS_TOO_HOT;
    }
    return cold ? TSENS_TOO_COLD : TSENS_OK;
}
