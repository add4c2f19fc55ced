#include "programmer/platform/reset.h"

#include <gtest/gtest.h>

#include "programmer/platform/boot_error.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/reset_regs.h"
#include "programmer/platform/testing/platform_test_support.h"
#include "programmer/platform/timer.h"

namespace {

using platform_test::fixture_board;
using platform_test::outcome;
using platform_test::run;
using sim::power_action;

class Reset : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(boot_timer_init(), 0u); }
    // The PS_HOLD configuration writes a PMIC saw, as (register, value).
    std::vector<std::pair<uint16_t, uint8_t>> pon_writes(uint32_t slave) const {
        std::vector<std::pair<uint16_t, uint8_t>> out;
        for (const sim::pmic_write& w : board_.pmic.writes) {
            if (w.slave == slave) {
                out.emplace_back(w.addr, w.value);
            }
        }
        return out;
    }
    fixture_board board_;
};

TEST_F(Reset, ResetTypeCodes) {
    const std::pair<uint32_t, uint8_t> table[] = {{0, 1}, {1, 4}, {2, 5}, {3, 6}, {4, 7},
                                                  {5, 8}, {6, 8}, {7, 9}, {8, 2}, {14, 15}};
    for (const auto& [type, code] : table) {
        EXPECT_EQ(pm_reset_type_code(type), code) << type;
    }
    EXPECT_EQ(pm_pon_ps_hold_cfg(0, 15), PM_ERR_BAD_TYPE);
    EXPECT_EQ(pm_pon_ps_hold_cfg(0, 9), PM_ERR_UNSUPPORTED);
    EXPECT_EQ(pm_pon_ps_hold_cfg(0, 13), PM_ERR_UNSUPPORTED);
    EXPECT_EQ(pm_pon_ps_hold_cfg(3, 0), PM_ERR_NO_PMIC);  // slave 6 is not on the bus
    EXPECT_EQ(pm_pon_ps_hold_cfg(7, 0), PM_ERR_NO_PMIC);
}

TEST_F(Reset, PsHoldConfigurationDisablesWaitsThenSetsTheType) {
    ASSERT_EQ(pm_pon_ps_hold_cfg(1, 2), 0u);
    const auto writes = pon_writes(2);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], std::make_pair(PM_PON_PS_HOLD_RESET_CTL2, uint8_t{0}));
    EXPECT_EQ(writes[1], std::make_pair(PM_PON_PS_HOLD_RESET_CTL, uint8_t{5}));
    EXPECT_EQ(writes[2], std::make_pair(PM_PON_PS_HOLD_RESET_CTL2, PM_PON_RESET_EN));
    EXPECT_GE(board_.pmic.writes[1].time_ns - board_.pmic.writes[0].time_ns, 300000u);
}

TEST_F(Reset, PowerCommandPaths) {
    // "reset": code 1 before PS_HOLD drops; "off": code 5.
    EXPECT_EQ(run([] { boot_power_reset(); }), outcome::reset);
    EXPECT_EQ(board_.reset.last_action, power_action::warm_reset);
    EXPECT_EQ(board_.reset.last_code, 1);
    EXPECT_EQ(run([] { boot_power_off(); }), outcome::poweroff);
    EXPECT_EQ(board_.reset.last_code, 5);
    EXPECT_EQ(board_.reset.ps_hold_drops, 2u);
    // PMIC 1 is left alone by the "power" paths.
    EXPECT_TRUE(pon_writes(2).empty());
    // Bit 22 of the reset control stays on these paths.
    EXPECT_EQ(board_.reset.reg(RESET_CTL_REG) & (1u << 22), 1u << 22);
}

TEST_F(Reset, PowerCommandDropsPsHoldEvenWhenThePmicFails) {
    board_.pmic.fail_commands = true;
    EXPECT_EQ(run([] { boot_power_off(); }), outcome::poweroff);
    EXPECT_EQ(board_.reset.ps_hold_drops, 1u);
}

TEST_F(Reset, HardwareResetSetsBothPmicsAndClearsBit22) {
    EXPECT_EQ(run([] { boot_hw_reset(1); }), outcome::reset);
    EXPECT_EQ(board_.reset.last_action, power_action::warm_reset);
    EXPECT_EQ(board_.pmic.ps_hold_action(2), 1);
    EXPECT_EQ(board_.reset.reg(RESET_CTL_REG), 0x00400001u & RESET_CTL_KEEP);

    EXPECT_EQ(run([] { boot_hw_reset(0); }), outcome::reset);
    EXPECT_EQ(board_.reset.last_action, power_action::hard_reset);
    EXPECT_EQ(board_.pmic.ps_hold_action(2), 4);
    EXPECT_EQ(run([] { boot_hw_reset(7); }), outcome::reset);
    EXPECT_EQ(board_.reset.last_action, power_action::hard_reset);
}

TEST_F(Reset, PowerDown) {
    EXPECT_EQ(run([] { boot_hw_powerdown(); }), outcome::poweroff);
    EXPECT_EQ(board_.pmic.ps_hold_action(0), 5);
    EXPECT_EQ(board_.pmic.ps_hold_action(2), 5);
    EXPECT_EQ(board_.reset.reg(RESET_CTL_REG) & (1u << 22), 0u);
}

TEST_F(Reset, PowerDownWithAFailingPmicIsFatal) {
    board_.pmic.fail_commands = true;
    // The error handler's own reset then drops PS_HOLD with nothing configured: power goes.
    EXPECT_EQ(run([] { boot_hw_powerdown(); }), outcome::poweroff);
    EXPECT_EQ(boot_err.record.first.code, BOOT_ERR_MOD_PMIC | PM_ERR_BUS);
    EXPECT_EQ(boot_err.record.first.line, 240u);
    EXPECT_STREQ(boot_err.record.first.file, "boot_a53.c");
}

TEST_F(Reset, SwitchTo64BitState) {
    EXPECT_EQ(run([] { boot_switch_to_aarch64(0x80001000); }), outcome::reset);
    EXPECT_EQ(boot_err.record.first.code, BOOT_ERR_INVALID_ADDR);
    EXPECT_EQ(boot_err.record.first.line, 118u);
    EXPECT_EQ(board_.reset.reg(RESET_VECTOR_REG), 0u);

    platform_test::reset_platform_state();
    EXPECT_EQ(run([] { boot_switch_to_aarch64(0x80000000); }), outcome::reset);
    EXPECT_EQ(board_.reset.reg(RESET_VECTOR_REG), 0x80000001u);
    EXPECT_EQ(board_.reset.last_action, power_action::warm_reset);
}

TEST_F(Reset, DownloadModeMarksBootMiscThenWarmResets) {
    board_.reset.set_reg(BOOT_MISC_REG, 0xa0);
    EXPECT_EQ(run([] { boot_dload_enter(); }), outcome::reset);
    EXPECT_EQ(board_.reset.reg(BOOT_MISC_REG), 0xa1u);
    EXPECT_TRUE(board_.reset.download_requested);
    EXPECT_EQ(board_.reset.last_action, power_action::warm_reset);
}

}  // namespace
