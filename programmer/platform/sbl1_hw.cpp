#include "programmer/hw/reg.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/boot_hooks.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/clock/clock.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/reset.h"
#include "programmer/platform/reset_regs.h"
#include "programmer/platform/sbl1.h"
#include "programmer/platform/timer.h"
#include "programmer/platform/tsens.h"

namespace {

void wait_for_safe_temperature() {
    for (uint32_t i = 1; i <= TEMP_CHECK_TRIES; ++i) {
        const uint32_t t = tsens_boot_check();
        if (t != TSENS_TOO_HOT && t != TSENS_TOO_COLD) {
            return;
        }
        if (i == TEMP_CHECK_TRIES) {
            boot_hw_powerdown();
        }
        boot_busywait(TEMP_CHECK_WAIT_US);
    }
}

}  // namespace

void sbl1_hw_init(const boot_shared_copy* boot_shared) {
    boot_bam_init();

    const uint32_t tsens = tsens_init();
    if (tsens != 0) {
        boot_raise(SBL1_HW_FILE, 407, BOOT_ERR_MOD_TSENS | tsens);
    }
    clock_init();

    if (boot_shared == nullptr || boot_shared->apps.pm_init_flag != PBL_PM_INIT_DONE) {
        boot_log_message("pm_device_init, Start");
        boot_log_start_timer();
        const uint32_t pm = pm_device_init();
        if (pm != 0) {
            boot_raise(SBL1_HW_FILE, 420, BOOT_ERR_MOD_PMIC | pm);
        }
        boot_log_stop_timer("pm_device_init, Delta");
    }

    prog_usb_boot_hook();
    wait_for_safe_temperature();
    hw::write32(RESET_STATUS_REG, hw::read32(RESET_STATUS_REG) & RESET_STATUS_KEEP);
}
