#include "programmer/hw/mem.h"
#include "programmer/platform/boot_hooks.h"
#include "programmer/platform/boot_string.h"
#include "programmer/platform/clock/clock.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/sbl1.h"
#include "programmer/platform/timer.h"

namespace {

// Charger settings of the programmer, passed to the PMIC driver as they stand.
constexpr uint32_t chg_limit_a = 904;
constexpr uint32_t chg_limit_b = 500;
constexpr uint32_t chg_mode = 1;

void fail(const char* text) {
    boot_strlcat(sbl1.init_msg, text, sizeof sbl1.init_msg);
}

}  // namespace

void boot_command_phase(const pbl_shared_data* shared_data) {
    sbl1.command_shared_data = shared_data;
    __builtin_memset(hw::fixed_region(CMD_SCRATCH_ADDR, CMD_SCRATCH_SIZE), 0, CMD_SCRATCH_SIZE);
    boot_init_steps();
    // Start-up made it: only failures in a row count towards the power-off.
    if (shared_imem_record* imem = shared_imem_ready()) {
        imem->error_count = 0;
    }
    prog_command_loop();
}

void boot_init_steps() {
    sbl1.init_msg[0] = '\0';
    prog_state_init();
    if (clock_pre_ddr_init(2) != 1) {
        fail("clock pre ddr:fail ");
    }
    if (clock_init_level(1, 1) == 0) {
        fail("init clock:fail ");
    }
    if (pm_sbl_init() != 0) {
        fail("init pmic:fail ");
    }
    // The runtime's formatter knows only the "C" locale, so there is no locale to set.
    if (prog_storage_init() == 0) {
        fail("init storage:fail ");
    }
    if (clock_init_level(3, 3) == 0) {
        fail("init clock:fail ");
    }
    (void)pm_chg_set_input_limits(0, 0, chg_limit_a, chg_limit_b, chg_mode);
    (void)pm_chg_enable(0, 0, 1);
    prog_usb_start();

    if (sbl1.init_msg[0] != '\0') {
        for (;;) {
            prog_log("%s", sbl1.init_msg);
            boot_sleep_s(INIT_FAIL_REPEAT_S);
        }
    }
}
