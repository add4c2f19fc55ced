#include "programmer/platform/clock/clock.h"

#include <gtest/gtest.h>

#include "programmer/platform/boot_error.h"
#include "programmer/platform/clock/clock_regs.h"
#include "programmer/platform/fuse_regs.h"
#include "programmer/platform/timer.h"
#include "programmer/sim/board.h"
#include "programmer/sim/events.h"

namespace {

class Clock : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_drv = clock_state{};
        ASSERT_EQ(boot_timer_init(), 0u);
    }
    uint64_t now_us() { return board_.chip.clock().now_ns() / 1000; }
    sim::board board_;
};

TEST_F(Clock, PreDdrSetUpProgramsTheFabricAndBothRcgs) {
    board_.gcc.set_reg(GCC_FABRIC_CFG, 0xfff0ffff);
    board_.gcc.set_reg(GCC_FABRIC_DIV, 0xffffffff);
    board_.gcc.set_reg(GCC_FABRIC_MUX, 0);
    board_.gcc.set_reg(GCC_FABRIC_VOTE_A, 0x80000000);
    clock_pre_init();
    ASSERT_EQ(clock_pre_ddr_init(2), 1u);
    EXPECT_EQ(board_.gcc.reg(GCC_FABRIC_CFG),
              (0xfff0ffffu & 0x1fffff & ~(1u << 15)) | 0x20000 | 0x40);
    EXPECT_EQ(board_.gcc.reg(GCC_FABRIC_DIV), (0xffffffffu & 0x1e1fff) | 0x1e000);
    EXPECT_EQ(board_.gcc.reg(GCC_FABRIC_DIV2), 0x8000u);
    EXPECT_EQ(board_.gcc.reg(GCC_FABRIC_MUX), (0xc500u & 0xff00df90) | 0x100);
    EXPECT_EQ(board_.gcc.reg(GCC_FABRIC_VOTE_A), 0x80000001u);
    EXPECT_EQ(board_.gcc.reg(GCC_FABRIC_VOTE_B), 1u);
    EXPECT_FALSE(board_.gcc.reg(GCC_FABRIC_BRANCH_A) & GCC_BRANCH_OFF);
    EXPECT_TRUE(board_.gcc.reg(gcc_pll_base(6)) & GCC_PLL_LOCKED);
    EXPECT_EQ(board_.gcc.reg(GCC_PRE_DDR_RCG_A + GCC_RCG_CFG), gcc_rcg_cfg(3, 6, 4));
    EXPECT_EQ(board_.gcc.reg(GCC_PRE_DDR_RCG_B + GCC_RCG_CFG), gcc_rcg_cfg(3, 6, 8));
    EXPECT_EQ(board_.gcc.reg(GCC_PRE_DDR_RCG_B + GCC_RCG_CMD) & GCC_RCG_UPDATE, 0u);
    EXPECT_EQ(clock_drv.max_level, 2u);
    // No level has a register list, so each level sets nothing and succeeds.
    const size_t writes = board_.gcc.writes.size();
    EXPECT_EQ(clock_init_level(1, 1), 1u);
    EXPECT_EQ(clock_init_level(3, 3), 1u);
    EXPECT_EQ(board_.gcc.writes.size(), writes);
    EXPECT_EQ(clock_init_level(3, 1), 0u);
    EXPECT_EQ(clock_init_level(0, 1), 0u);
    EXPECT_EQ(clock_init_level(1, 5), 0u);
}

TEST_F(Clock, EachPreDdrFaultFailsTheSetUp) {
    const uint32_t faults[] = {GCC_FABRIC_BRANCH_B, gcc_pll_base(6), GCC_PRE_DDR_RCG_B};
    for (uint32_t fault : faults) {
        board_.gcc.stuck_branches.clear();
        board_.gcc.unlocked_plls.clear();
        board_.gcc.stuck_rcgs.clear();
        if (fault == GCC_FABRIC_BRANCH_B) {
            board_.gcc.stuck_branches.insert(fault);
        } else if (fault == GCC_PRE_DDR_RCG_B) {
            board_.gcc.stuck_rcgs.insert(fault);
        } else {
            board_.gcc.unlocked_plls.insert(fault);
        }
        EXPECT_EQ(clock_pre_ddr_init(2), 0u) << std::hex << fault;
    }
}

TEST_F(Clock, WaitsAreBoundedAsGiven) {
    board_.gcc.unlocked_plls.insert(gcc_pll_base(2));
    uint64_t t0 = now_us();
    EXPECT_EQ(clock_source_enable(2), 0u);
    uint64_t spent = now_us() - t0;
    EXPECT_GE(spent, 200u);
    EXPECT_LT(spent, 260u);

    const clock_rcg_config rcg = {GCC_PRE_DDR_RCG_A, 3, 6, 0, 0, 0, 4};
    board_.gcc.stuck_rcgs.insert(GCC_PRE_DDR_RCG_A);
    t0 = now_us();
    EXPECT_EQ(clock_config_rcg(&rcg), 0u);
    spent = now_us() - t0;
    EXPECT_GE(spent, 1000u);
    EXPECT_LT(spent, 1200u);

    board_.gcc.stuck_branches.insert(GCC_UART_CORE_CBCR);
    t0 = now_us();
    EXPECT_EQ(clock_branch_enable(GCC_UART_CORE_CBCR, 1), 0u);
    spent = now_us() - t0;
    EXPECT_GE(spent, 200u);
    EXPECT_LT(spent, 260u);
    EXPECT_EQ(clock_uart_enable(), 0u);
    board_.gcc.stuck_branches.clear();
    EXPECT_EQ(clock_uart_enable(), 1u);
    EXPECT_TRUE(clock_branch_is_on(GCC_UART_CORE_CBCR));
    EXPECT_EQ(clock_branch_enable(GCC_UART_CORE_CBCR, 0), 1u);
    EXPECT_FALSE(clock_branch_is_on(GCC_UART_CORE_CBCR));
    EXPECT_EQ(clock_source_enable(0), 1u);  // the crystal needs no lock
    EXPECT_EQ(clock_source_enable(GCC_PLL_COUNT), 0u);
}

TEST_F(Clock, RcgWithACounterWritesMNAndNotD) {
    const clock_rcg_config rcg = {GCC_PRE_DDR_RCG_B, 3, 1, 1, 4, 2, 2};
    ASSERT_EQ(clock_config_rcg(&rcg), 1u);
    EXPECT_EQ(board_.gcc.reg(GCC_PRE_DDR_RCG_B + GCC_RCG_M), 1u);
    EXPECT_EQ(board_.gcc.reg(GCC_PRE_DDR_RCG_B + GCC_RCG_N), ~3u);
    EXPECT_EQ(board_.gcc.reg(GCC_PRE_DDR_RCG_B + GCC_RCG_D), ~2u);
}

TEST_F(Clock, HelpersForOtherDrivers) {
    const clock_sdcc_freq table[] = {{400, {}}, {25000, {}}, {50000, {}}};
    EXPECT_EQ(clock_sdcc_pick(table, 3, 400), 1u);
    EXPECT_EQ(clock_sdcc_pick(table, 3, 401), 2u);
    EXPECT_EQ(clock_sdcc_pick(table, 3, 50000), 3u);
    EXPECT_EQ(clock_sdcc_pick(table, 3, 50001), 0u);
    // The board's SD frequency plans are not provided: nothing can be set.
    EXPECT_EQ(clock_sdcc_set_freq(0, 400), 0u);
    EXPECT_EQ(clock_sdcc_set_level(0, 1), 0u);

    clock_usb_core_reset(1);
    EXPECT_TRUE(clock_usb_core_in_reset());
    clock_usb_core_reset(0);
    EXPECT_FALSE(clock_usb_core_in_reset());

    uint32_t cbcr = 0;
    EXPECT_EQ(clock_get_id("gcc_spmi_ahb_clk", &cbcr), 1u);
    EXPECT_EQ(cbcr, GCC_SPMI_AHB_CBCR);
    EXPECT_EQ(clock_get_id("gcc_spmi_ahb", &cbcr), 0u);
}

TEST_F(Clock, DdrFrequencyFuseWithoutSupportIsFatal) {
    board_.fuses.set_row(FUSE_DDR_FREQ_LIMIT, 0x100);
    EXPECT_THROW(clock_pre_ddr_init(2), sim::reset_event);
    EXPECT_EQ(boot_err.record.first.code, BOOT_ERR_FATAL_ARG);
    EXPECT_EQ(boot_err.record.first.line, 510u);
    EXPECT_STREQ(boot_err.record.first.file, "ClockSBL");
}

}  // namespace
