// The PMIC steps of the start-up: the one-time device initialisation of the hardware
// initialisation, the programmer's own PMIC step of the initialisation sequence, and the charger
// calls. The chip's register lists for the PMIC-specific settings, the regulators, clocks,
// GPIO/MPP and charger set-up, the charger's encoding of its limits and the reset-state
// workaround's sequence are not provided: those steps write nothing.
#include <cstdio>

#include "programmer/platform/boot_log.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/pmic/pmic_regs.h"

namespace {

constexpr uint32_t chg_limit_a = 6720;
constexpr uint32_t chg_limit_b = 2000;
constexpr uint32_t chg_mode = 4;

uint32_t reset_state_dump() {
    uint32_t result = 0;
    for (uint32_t slot = 1; slot <= 2; ++slot) {
        if (!pm_slot_present(slot)) {
            continue;
        }
        uint8_t state = 0;
        const uint32_t r =
            pm_read_masked(2 * slot, PM_PON_SM_STATUS, PM_PON_SM_STATUS_MASK, &state, 0);
        result |= r;
        if (r == 0) {
            char line[96];
            snprintf(line, sizeof line, "BOOT_DUMP: PMIC %u model 0x%x PON state 0x%x",
                     static_cast<unsigned>(slot), static_cast<unsigned>(pm_drv.models[slot].model),
                     static_cast<unsigned>(state));
            boot_log_message(line);
        }
    }
    return result;
}

uint32_t final_step() {
    uint32_t result = 0;
    drv_prop_value_rec v{};
    const bool keep = drv_prop_value(&pm_drv.common_dir, nullptr, PM_PROP_FINAL_CTL, &v) == 0 &&
                      v.kind == PROP_KIND_U32 && v.u32 == 0;
    if (!keep) {
        result |= pm_write_byte(0, PM_PON_FINAL_CTL, PM_PON_FINAL_VALUE, 0);
    }
    result |= pm_chg_set_input_limits(0, 0, chg_limit_a, chg_limit_b, chg_mode);
    result |= pm_chg_set_input_limits(2, 0, chg_limit_a, chg_limit_b, chg_mode);
    for (uint32_t slot = 0; slot < PM_MAX_SLOTS; ++slot) {
        if (!pm_slot_present(slot)) {
            continue;
        }
        const uint32_t w = pm_drv.models[slot].revision;
        const uint8_t b =
            static_cast<uint8_t>((((w >> 16) << 5) & 0x3f) | ((w >> 8) & 0x1f) | ((w << 6) & 0xff));
        result |= pm_write_byte(2 * slot, PM_REVID_REV_BYTE, b, 0);
    }
    return result;
}

}  // namespace

uint32_t pm_device_init() {
    if (pm_drv.device_init_done) {
        return 0;
    }
    pm_drv.device_init_done = 1;
    uint32_t result = pm_comm_init();
    if (!pm_drv.initialized) {
        return result | PM_ERR_BUS;
    }
    result |= pm_target_props_init();
    result |= reset_state_dump();
    result |= pm_pon_capture();
    pm_log_pon_reasons(0);
    result |= pm_set_val();
    for (uint32_t slot = 0; slot < PM_MAX_SLOTS; ++slot) {
        if (pm_slot_present(slot)) {
            result |= pm_pbs_get(slot);
        }
    }
    result |= final_step();
    return result;
}

uint32_t pm_sbl_init() {
    // When the boot ROM set the PMIC up, the device initialisation never ran: the programmer
    // still needs the bus, the models and the reasons.
    uint32_t result = pm_comm_init();
    if (pm_drv.initialized) {
        result |= pm_pon_capture();
        pm_log_pon_reasons(1);
    }
    return result;
}

uint32_t pm_chg_set_input_limits(uint32_t pmic, uint32_t /*periph*/, uint32_t /*limit_a*/,
                                 uint32_t /*limit_b*/, uint32_t /*mode*/) {
    // The charger's encoding of its limits is not provided: nothing is written.
    return pm_drv.initialized && pm_slot_present(pmic) ? 0 : PM_ERR_BUS;
}

uint32_t pm_chg_enable(uint32_t pmic, uint32_t /*periph*/, uint32_t /*enable*/) {
    return pm_drv.initialized && pm_slot_present(pmic) ? 0 : PM_ERR_BUS;
}
