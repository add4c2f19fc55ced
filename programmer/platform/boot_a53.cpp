#include "programmer/hw/cpu.h"
#include "programmer/hw/reg.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/reset.h"
#include "programmer/platform/reset_regs.h"

namespace {

constexpr uint32_t pmic_count = 2;

[[noreturn]] void drop_ps_hold() {
    (void)hw::read32(PS_HOLD_REG);
    hw::write32(PS_HOLD_REG, 0);
    // The PMIC acts on the dropped line; nothing is left for this core to do.
    hw::cpu_halt();
}

void clear_reset_ctl_bit22() {
    hw::write32(RESET_CTL_REG, hw::read32(RESET_CTL_REG) & RESET_CTL_KEEP);
}

}  // namespace

void boot_power_reset() {
    // The "power" paths drop PS_HOLD whatever the PMIC answered.
    (void)pm_pon_ps_hold_cfg(0, PM_RESET_TYPE_WARM);
    drop_ps_hold();
}

void boot_power_off() {
    (void)pm_pon_ps_hold_cfg(0, PM_RESET_TYPE_SHUTDOWN);
    drop_ps_hold();
}

void boot_hw_reset(uint32_t warm) {
    const uint32_t type = warm == 1 ? PM_RESET_TYPE_WARM : PM_RESET_TYPE_HARD;
    for (uint32_t i = 0; i < pmic_count; ++i) {
        (void)pm_pon_ps_hold_cfg(i, type);
    }
    clear_reset_ctl_bit22();
    drop_ps_hold();
}

void boot_hw_powerdown() {
    uint32_t result = 0;
    for (uint32_t i = 0; i < pmic_count; ++i) {
        result |= pm_pon_ps_hold_cfg(i, PM_RESET_TYPE_SHUTDOWN);
    }
    if (result != 0) {
        boot_raise(BOOT_A53_FILE, 240, BOOT_ERR_MOD_PMIC | result);
    }
    clear_reset_ctl_bit22();
    drop_ps_hold();
}

void boot_switch_to_aarch64(uint32_t entry) {
    if ((entry & 0xffff) != 0) {
        boot_raise(BOOT_A53_FILE, 118, BOOT_ERR_INVALID_ADDR);
    }
    hw::write32(RESET_VECTOR_REG, entry | 1);
    hw::dsb();
    boot_hw_reset(1);
}

void boot_dload_enter() {
    hw::rmw32(BOOT_MISC_REG, BOOT_MISC_DLOAD_MASK, BOOT_MISC_DLOAD);
    hw::dsb();
    boot_hw_reset(1);
}
