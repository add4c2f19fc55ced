// The PMIC bring-up steps of the start-up. Only the SPMI side is real so far; the rest of
// pm_device_init and the charger's register encoding wait for the PMIC driver proper.
#include "programmer/platform/pmic/pmic.h"

uint32_t pm_device_init() {
    if (pm_drv.device_init_done) {
        return 0;
    }
    pm_drv.device_init_done = 1;
    // Communication comes first; the model detection, regulator, clock, GPIO/MPP, charger and
    // power-on-reason steps belong to the PMIC driver proper, which is not built yet.
    return pm_bus_ready();
}

uint32_t pm_sbl_init() {
    return pm_bus_ready();
}

uint32_t pm_chg_set_input_limits(uint32_t pmic, uint32_t /*periph*/, uint32_t /*limit_a*/,
                                 uint32_t /*limit_b*/, uint32_t /*mode*/) {
    // The charger's register encoding is not built yet; only reachability is answered.
    return pmic < PM_MAX_SLOTS && pm_drv.initialized ? 0 : PM_ERR_BUS;
}

uint32_t pm_chg_enable(uint32_t pmic, uint32_t /*periph*/, uint32_t /*enable*/) {
    return pmic < PM_MAX_SLOTS && pm_drv.initialized ? 0 : PM_ERR_BUS;
}
