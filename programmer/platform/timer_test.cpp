#include "programmer/platform/timer.h"

#include <gtest/gtest.h>

#include "programmer/platform/boot_error.h"
#include "programmer/platform/testing/platform_test_support.h"

namespace {

using platform_test::fixture_board;
using platform_test::outcome;
using platform_test::run;

TEST(Timer, InitStartsTheCounterAndChecksItsFrequency) {
    {
        fixture_board board;
        EXPECT_EQ(boot_timer_init(), 0u);
        board.chip.clock().advance_us(10);
        EXPECT_EQ(boot_sys_counter_read(), 192u);
    }
    {
        fixture_board board;
        board.counter.set_refuse_enable();
        EXPECT_EQ(boot_timer_init(), BOOT_TIMER_ERR_NOT_RUNNING);
    }
    {
        fixture_board board;
        board.counter.frequency = 19000000;
        EXPECT_EQ(boot_timer_init(), BOOT_TIMER_ERR_NOT_RUNNING);
    }
}

TEST(Timer, BusyWaitsLastAtLeastTheirTimeAndNoMore) {
    fixture_board board;
    ASSERT_EQ(boot_timer_init(), 0u);
    sim::clock& clk = board.chip.clock();
    for (uint32_t us : {1u, 10u, 300u, 500000u}) {
        const uint64_t before = clk.now_ns();
        boot_busywait(us);
        const uint64_t took = clk.now_ns() - before;
        EXPECT_GE(took, us * 1000ull) << us;
        EXPECT_LT(took, us * 1000ull + 2000) << us;
    }
    const uint64_t before = clk.now_ns();
    boot_sleep_s(2);
    EXPECT_GE(clk.now_ns() - before, 2000000000ull);
    EXPECT_LT(clk.now_ns() - before, 2000010000ull);
}

TEST(Timer, StalledCounterFailsThroughTheErrorHandler) {
    fixture_board board;
    ASSERT_EQ(boot_timer_init(), 0u);
    board.counter.stalled = true;
    EXPECT_EQ(run([] { boot_busywait(100); }), outcome::reset);
    EXPECT_EQ(boot_err.record.first.code, BOOT_ERR_MOD_TIMER | BOOT_TIMER_ERR_STALLED);
    EXPECT_STREQ(boot_err.record.first.file, BOOT_TIMER_FILE);
}

TEST(Timer, SleepCounterNeedsTwoEqualReads) {
    fixture_board board;
    board.chip.clock().advance_us(1000000);
    uint32_t ticks = 0;
    EXPECT_TRUE(boot_sleep_counter_try_read(&ticks));
    EXPECT_EQ(ticks, 32768u);
    board.sleep.unstable = true;
    EXPECT_FALSE(boot_sleep_counter_try_read(&ticks));
    EXPECT_EQ(run([] { boot_sleep_counter_read(); }), outcome::reset);
    EXPECT_EQ(boot_err.record.first.code, BOOT_ERR_MOD_TIMER | BOOT_TIMER_ERR_UNSTABLE);
}

}  // namespace
