#include "programmer/platform/clock.h"

#include <gtest/gtest.h>

#include "programmer/platform/boot_error.h"
#include "programmer/platform/fuse_regs.h"
#include "programmer/sim/board.h"
#include "programmer/sim/events.h"

namespace {

TEST(Clock, DdrFrequencyFuseWithoutSupportIsFatal) {
    sim::board board;
    EXPECT_EQ(clock_pre_ddr_init(2), 1u);
    EXPECT_EQ(clock_init_level(1, 1), 1u);
    EXPECT_EQ(clock_init_level(3, 3), 1u);
    EXPECT_EQ(clock_init_level(3, 1), 0u);
    board.fuses.set_row(FUSE_DDR_FREQ_LIMIT, 0x100);
    EXPECT_THROW(clock_pre_ddr_init(2), sim::reset_event);
    EXPECT_EQ(boot_err.record.first.code, BOOT_ERR_FATAL_ARG);
    EXPECT_EQ(boot_err.record.first.line, 510u);
    EXPECT_STREQ(boot_err.record.first.file, "ClockSBL");
}

}  // namespace
