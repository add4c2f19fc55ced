#include "programmer/platform/spmi/spmi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/platform/framework/device_ids.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/testing/prop_blob_test_builder.h"

#include "programmer/platform/clock/clock_regs.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/spmi/spmi_regs.h"
#include "programmer/platform/testing/platform_test_support.h"
#include "programmer/platform/timer.h"

namespace {

using platform_test::fixture_board;
using platform_test::ram_log;

class Spmi : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(boot_timer_init(), 0u);
        ASSERT_EQ(spmi_init(), SPMI_OK);
        platform_test::start_ram_log();
    }
    const spmi_history_entry& last() { return spmi_drv.history[spmi_drv.history_index]; }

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

TEST_F(Spmi, TransferPastThePeripheralsLastRegisterIsRefused) {
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t count = 0;
    const unsigned commands = board_.pmic.commands;
    EXPECT_EQ(spmi_bus_write(0, 0x08fc, data, 5, &count), SPMI_BAD_BUFFER);
    EXPECT_EQ(board_.pmic.commands, commands);
    EXPECT_EQ(board_.pmic.reg(0, 0x0800), 0);  // never wrapped to the page start
    EXPECT_EQ(spmi_bus_write(0, 0x08fc, data, 4, &count), SPMI_OK);
    EXPECT_EQ(board_.pmic.reg(0, 0x08ff), 4);

    // The arbiter refuses such a command on its own too.
    const uint32_t wr = SPMI_ARB_BASE + SPMI_WR_SPACE;  // channel 0 is (0, 0x01)
    board_.chip.bus().write32(wr + SPMI_CMD, spmi_cmd_word(SPMI_OP_WRITE, 0, 0xfe, 4));
    EXPECT_NE(board_.chip.bus().read32(wr + SPMI_STATUS) & SPMI_STATUS_ERRORS, 0u);
    EXPECT_EQ(board_.pmic.reg(0, 0x0100), 0);
}

TEST_F(Spmi, HistoryKeepsTheLastTenAndErrorsTheLastFive) {
    uint8_t b = 0x5a;
    uint32_t count = 0;
    for (uint32_t i = 0; i < 11; ++i) {
        ASSERT_EQ(spmi_bus_write(0, 0x0840 + i, &b, 1, &count), SPMI_OK);
        EXPECT_EQ(last().addr, 0x0840 + i);
        EXPECT_EQ(last().state, SPMI_HIST_DONE);
        EXPECT_EQ(last().tries, 1u);
        EXPECT_EQ(last().first_byte, 0x5a);
    }
    // The first went to slot 1; the eleventh overwrote it.
    EXPECT_EQ(spmi_drv.history[1].addr, 0x084au);
    EXPECT_EQ(spmi_drv.history[2].addr, 0x0841u);
    EXPECT_EQ(spmi_drv.result_counts[SPMI_OK], 11u);

    board_.pmic.nak(0, 0x0810);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_NE(spmi_bus_read(0, 0x0810, &b, 1, &count), SPMI_OK);
    }
    EXPECT_EQ(spmi_bus_write(0, 0x4000, &b, 1, &count), SPMI_NO_CHANNEL);
    const spmi_error_entry& e = spmi_drv.errors[spmi_drv.error_index];
    EXPECT_EQ(e.entry.addr, 0x4000u);
    EXPECT_EQ(e.entry.result, SPMI_NO_CHANNEL);
    EXPECT_EQ(e.channel, 0xffffffffu);
    EXPECT_EQ(spmi_drv.errors[(spmi_drv.error_index + 1) % 5].entry.addr, 0x0810u);
    EXPECT_EQ(spmi_drv.result_counts[SPMI_NO_CHANNEL], 1u);
    EXPECT_EQ(spmi_drv.history_overwritten, 0u);
}

TEST_F(Spmi, FailuresWithABusClockOffNameTheClock) {
    uint8_t b = 0;
    uint32_t count = 0;
    board_.pmic.fail_commands = true;
    board_.gcc.set_reg(GCC_SPMI_SER_CBCR, GCC_BRANCH_OFF);
    EXPECT_EQ(spmi_bus_read(0, 0x0800, &b, 1, &count), SPMI_SER_CLK_OFF);
    board_.gcc.set_reg(GCC_SPMI_AHB_CBCR, GCC_BRANCH_OFF);
    EXPECT_EQ(spmi_bus_read(0, 0x0800, &b, 1, &count), SPMI_AHB_CLK_OFF);
    board_.pmic.fail_commands = false;
    EXPECT_EQ(spmi_bus_read(0, 0x0800, &b, 1, &count), SPMI_OK);  // only failures are checked
}

TEST_F(Spmi, OwnershipRefreshRetriesOnce) {
    uint8_t b = 0x77;
    uint32_t count = 0;
    board_.pmic.add_channel(0, 0x40);  // handed over after start-up
    ASSERT_EQ(spmi_bus_write(0, 0x4012, &b, 1, &count), SPMI_OK);
    EXPECT_EQ(last().tries, 2u);
    EXPECT_EQ(board_.pmic.reg(0, 0x4012), 0x77);
    ASSERT_EQ(spmi_bus_write(0, 0x4013, &b, 1, &count), SPMI_OK);
    EXPECT_EQ(last().tries, 1u);

    // A retry that fails again is not retried.
    board_.pmic.add_channel(0, 0x41);
    board_.pmic.nak(0, 0x4100);
    const unsigned commands = board_.pmic.commands;
    EXPECT_NE(spmi_bus_write(0, 0x4100, &b, 1, &count), SPMI_OK);
    EXPECT_EQ(last().tries, 2u);
    EXPECT_EQ(board_.pmic.commands, commands + 1);
    // Nothing to refresh: one try.
    EXPECT_EQ(spmi_bus_write(0, 0x4200, &b, 1, &count), SPMI_NO_CHANNEL);
    EXPECT_EQ(last().tries, 1u);
}

TEST_F(Spmi, TimeOutAndBusyAreLoggedAndBounded) {
    uint8_t b = 0;
    uint32_t count = 0;
    board_.pmic.no_answer(2, 0x1005);
    const uint64_t t0 = board_.chip.clock().now_ns();
    EXPECT_EQ(spmi_bus_read(2, 0x1005, &b, 1, &count), SPMI_TIMEOUT);
    EXPECT_LT(board_.chip.clock().now_ns() - t0, 2'000'000u);
    board_.pmic.busy = true;
    EXPECT_EQ(spmi_bus_read(2, 0x1005, &b, 1, &count), SPMI_BUS_BUSY);
    const std::string log = ram_log();
    EXPECT_NE(log.find("SPMI Fatal: Timeout while executing SPMI transaction"), std::string::npos);
    EXPECT_NE(log.find("SPMI Fatal: SPMI bus busy"), std::string::npos);
}

TEST_F(Spmi, ChannelTableEntriesThatCannotBeAreRefused) {
    struct bad_word {
        uint32_t word;
        const char* log;
    };
    const bad_word cases[] = {
        {spmi_chnl_word(16, 1, 0, 0), "SPMI Error: Invalid slaveId: 16"},
        {spmi_chnl_word(1, 1, 0, 7), "SPMI Error: Invalid intOwner: 7"},
        {spmi_chnl_word(1, 1, 6, 0), "SPMI Error: Invalid periphOwner: 6"},
    };
    for (const bad_word& c : cases) {
        board_.pmic.set_channel_word(200, c.word);
        EXPECT_NE(spmi_init(), SPMI_OK) << c.log;
        EXPECT_EQ(spmi_drv.initialized, 0u);
        EXPECT_NE(ram_log().find(c.log), std::string::npos) << c.log;
    }
}

TEST_F(Spmi, SettingsComeFromTheDevicesProperties) {
    const prop_rec_desc bad_type[] = {prop_blob::u32("pmic_arb_base_addr", SPMI_ARB_BASE),
                                      prop_blob::u32("owner", 0), prop_blob::u32("PMIC_ARB", 7)};
    const std::vector<uint8_t> wrong = platform_test::make_blob({{DEVICE_ID_SPMI, bad_type, 3}});
    drv_props_use(wrong.data(), static_cast<uint32_t>(wrong.size()));
    EXPECT_NE(spmi_init(), SPMI_OK);
    EXPECT_NE(ram_log().find("SPMI Fatal: Invalid config type for SPMI Master: 7"),
              std::string::npos);
    const std::vector<uint8_t> none = platform_test::make_blob({{0x1234, nullptr, 0}});
    drv_props_use(none.data(), static_cast<uint32_t>(none.size()));
    EXPECT_NE(spmi_init(), SPMI_OK);
    EXPECT_EQ(spmi_drv.initialized, 0u);
    EXPECT_NE(ram_log().find("SPMI Error: Unable to get SPMI property handle"), std::string::npos);
    drv_props_use(nullptr, 0);
    EXPECT_EQ(spmi_init(), SPMI_OK);
    EXPECT_EQ(spmi_drv.arb_base, SPMI_ARB_BASE);
}

void count_isr(uint32_t channel, void* arg) {
    static_cast<std::vector<uint32_t>*>(arg)->push_back(channel);
}

TEST_F(Spmi, InterruptScanCallsRegisteredHandlers) {
    std::vector<uint32_t> seen;
    ASSERT_EQ(spmi_isr_register(3, count_isr, &seen), SPMI_OK);
    board_.pmic.raise_irq(3);
    board_.pmic.raise_irq(250);  // no channel of ours
    EXPECT_EQ(spmi_isr_scan(), 2u);
    EXPECT_EQ(seen, std::vector<uint32_t>{3});
    EXPECT_NE(ram_log().find("SPMI Error: ISR - Invalid channel: 250"), std::string::npos);
    EXPECT_EQ(spmi_isr_register(256, count_isr, &seen), SPMI_NO_CHANNEL);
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
