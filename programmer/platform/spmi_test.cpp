#include "programmer/platform/spmi.h"

#include <gtest/gtest.h>

#include "programmer/platform/pmic.h"
#include "programmer/platform/testing/platform_test_support.h"
#include "programmer/platform/timer.h"

namespace {

using platform_test::fixture_board;

class Spmi : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(boot_timer_init(), 0u);
        ASSERT_EQ(spmi_init(), SPMI_OK);
    }
    fixture_board board_;
};

TEST_F(Spmi, WritesAndReadsReachThePmicRegisters) {
    const uint8_t data[3] = {0xa1, 0xb2, 0xc3};
    uint32_t count = 0;
    ASSERT_EQ(spmi_bus_write(2, 0x1040, data, 3, &count), SPMI_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(board_.pmic.reg(2, 0x1040), 0xa1);
    EXPECT_EQ(board_.pmic.reg(2, 0x1042), 0xc3);
    uint8_t back[3] = {};
    ASSERT_EQ(spmi_bus_read(2, 0x1040, back, 3, &count), SPMI_OK);
    EXPECT_EQ(back[2], 0xc3);
}

TEST_F(Spmi, NineByteWriteIsTwoCommands) {
    uint8_t data[9];
    for (uint8_t i = 0; i < 9; ++i) {
        data[i] = static_cast<uint8_t>(0x10 + i);
    }
    uint32_t count = 0;
    ASSERT_EQ(spmi_bus_write(0, 0x0820, data, 9, &count), SPMI_OK);
    EXPECT_EQ(count, 9u);
    ASSERT_EQ(board_.pmic.writes.size(), 9u);
    EXPECT_EQ(board_.pmic.writes[7].addr, 0x0827);
    EXPECT_EQ(board_.pmic.writes[8].addr, 0x0828);  // second command at offset + 8
    EXPECT_EQ(board_.pmic.writes[8].value, 0x18);
}

TEST_F(Spmi, RefusedTransactions) {
    uint8_t b = 0;
    uint32_t count = 0;
    size_t writes = board_.pmic.writes.size();
    EXPECT_EQ(spmi_bus_write(16, 0x0800, &b, 1, &count), SPMI_BAD_SLAVE);
    EXPECT_EQ(spmi_bus_write(0, 0x0800, nullptr, 1, &count), SPMI_BAD_BUFFER);
    EXPECT_EQ(spmi_bus_write(0, 0x0800, &b, 0, &count), SPMI_BAD_BUFFER);
    EXPECT_EQ(spmi_bus_write(0, 0x4000, &b, 1, &count), SPMI_NO_CHANNEL);
    EXPECT_EQ(spmi_transaction(5, 0, 0, 0x0800, &b, 1, &count), SPMI_BAD_OPCODE);
    EXPECT_EQ(board_.pmic.writes.size(), writes);

    board_.pmic.busy = true;
    EXPECT_EQ(spmi_bus_write(0, 0x0800, &b, 1, &count), SPMI_BUS_BUSY);
    board_.pmic.busy = false;
    board_.pmic.never_done = true;
    EXPECT_EQ(spmi_bus_write(0, 0x0800, &b, 1, &count), SPMI_TIMEOUT);
    board_.pmic.never_done = false;
    board_.pmic.fail_commands = true;
    EXPECT_NE(spmi_bus_read(0, 0x0800, &b, 1, &count), SPMI_OK);

    spmi_drv = spmi_state{};
    EXPECT_EQ(spmi_bus_read(0, 0x0800, &b, 1, &count), SPMI_NOT_INIT);
    board_.pmic.clear_channels();
    EXPECT_EQ(spmi_init(), SPMI_NO_CHANNEL);
}

TEST_F(Spmi, MaskedWriteKeepsTheOtherBits) {
    pm_drv.initialized = 1;
    board_.pmic.set_reg(0, 0x0840, 0xf0);
    ASSERT_EQ(pm_write_masked(0, 0x0840, 0x3c, 0x24, 0), 0u);
    EXPECT_EQ(board_.pmic.reg(0, 0x0840), 0xe4);
    const size_t before = board_.pmic.writes.size();
    ASSERT_EQ(pm_write_masked(0, 0x0840, 0, 0xff, 0), 0u);  // mask 0: written back unchanged
    EXPECT_EQ(board_.pmic.writes.size(), before + 1);
    EXPECT_EQ(board_.pmic.reg(0, 0x0840), 0xe4);
    // A failed read writes nothing.
    board_.pmic.fail_commands = true;
    EXPECT_EQ(pm_write_masked(0, 0x0840, 0xff, 0, 0), PM_ERR_BUS);
    EXPECT_EQ(board_.pmic.writes.size(), before + 1);
}

}  // namespace
