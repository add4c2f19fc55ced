// Start-up end to end through the real drivers on the emulated board: the boot log, the MMU
// step's descriptors, and what one fault in each driver makes of the boot.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "programmer/hw/mem.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/clock/clock_regs.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/mmu/mmu.h"
#include "programmer/platform/pmic/pmic_regs.h"
#include "programmer/platform/sbl1.h"
#include "programmer/platform/testing/platform_test_support.h"

namespace {

using platform_test::fakes;
using platform_test::fixture_board;
using platform_test::outcome;
using platform_test::run;

outcome boot(fixture_board& b) {
    return run([&b] { sbl1_main_ctl(&b.pbl); });
}

// The lines of `text` in order, each somewhere after the one before.
::testing::AssertionResult in_order(const std::string& text,
                                    const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t next = text.find(" - " + l + "\r\n", at);
        if (next == std::string::npos) {
            return ::testing::AssertionFailure() << "missing or out of order: " << l;
        }
        at = next + 1;
    }
    return ::testing::AssertionSuccess();
}

TEST(StartupDrivers, BootsToTheCommandLoopThroughEveryDriver) {
    fixture_board board;
    ASSERT_EQ(boot(board), outcome::command_loop);
    EXPECT_TRUE(fakes().logs.empty());
    EXPECT_TRUE(in_order(
        board.uart.output,
        {"SBL1, Start", "pm_device_init, Start", "BOOT_DUMP: PMIC 1 model 0x32 PON state 0x0",
         "PON REASON:PM0:0x200001 PM1:0x0 PM2:0x0 ", "PM_SET_VAL:Start", "PM_SET_VAL:Skip",
         "PBS_GET:0:0x10", "pm_device_init, Delta",
         "BEGIN PON REASENS LOG -------------------------", "PON REASON for PMIC# 0: 0x200001 ",
         "PON RESEN1 STATUS: 0x1", "    KPDPWR_N", "POFF RESEN1 STATUS: 0x20", "    PS_HOLD",
         "END PON REASENS LOG -------------------------"}));
    // The clock set-up ran on the controller, the PMIC bring-up on the PMICs.
    EXPECT_EQ(board.gcc.reg(GCC_PRE_DDR_RCG_B + GCC_RCG_CFG), gcc_rcg_cfg(3, 6, 8));
    EXPECT_EQ(board.pmic.reg(0, PM_PON_FINAL_CTL), PM_PON_FINAL_VALUE);
    EXPECT_TRUE(board.chip.cpu().mmu_enabled());
}

TEST(StartupDrivers, TheMmuStepMapsEveryRegionIntoTheBootRomsTable) {
    fixture_board board;
    ASSERT_EQ(boot(board), outcome::command_loop);
    const uint32_t* l1 =
        static_cast<const uint32_t*>(hw::fixed_region(sim::board::page_table_base, MMU_L1_SIZE));
    for (const mmu_region* r = mmu_boot_regions; r->va != MMU_REGION_END; ++r) {
        const uint32_t bits = r->access | r->mem_type | r->xn | r->extra;
        if (r->type == MMU_SECTIONS) {
            for (uint32_t mb = 0; mb < (r->size_kb + 1023) / 1024; ++mb) {
                const uint32_t va = r->va + (mb << 20);
                ASSERT_EQ(l1[va >> 20], (r->pa + (mb << 20)) | bits | 2) << std::hex << va;
            }
            continue;
        }
        for (uint32_t page = 0; page < (r->size_kb + 3) / 4; ++page) {
            const uint32_t va = r->va + page * 0x1000;
            const uint32_t entry = l1[va >> 20];
            ASSERT_EQ(entry & 3, 1u) << std::hex << va;
            const uint32_t table = entry & ~0x3ffu;
            // The tables come from the pool that follows the first-level table.
            ASSERT_GE(table, sim::board::page_table_base + MMU_L1_SIZE);
            ASSERT_LT(table, sim::board::page_table_base + sim::board::page_table_size);
            const uint32_t d = *hw::fixed<uint32_t>(table + 4 * ((va >> 12) & 0xff));
            ASSERT_EQ(d, (r->pa + page * 0x1000) | bits | 2) << std::hex << va;
        }
    }
    // Outside the regions the boot ROM's own sections stay.
    EXPECT_EQ(l1[0x020] & 0xfff00003, 0x02000002u);  // the PMIC arbiter's registers
}

struct fault_case {
    const char* driver;
    std::function<void(fixture_board&)> inject;
    outcome end;
    const char* message;  // the failure text of the initialisation steps, or null
    const char* file;     // the fatal error's file, or null
    uint32_t line;
    uint32_t code;
};

const fault_case faults[] = {
    {"clock: an RCG that never updates",
     [](fixture_board& b) { b.gcc.stuck_rcgs.insert(GCC_PRE_DDR_RCG_A); },
     outcome::log_budget_spent, "clock pre ddr:fail ", nullptr, 0, 0},
    {"clock: a fabric branch that never runs",
     [](fixture_board& b) { b.gcc.stuck_branches.insert(GCC_FABRIC_BRANCH_A); },
     outcome::log_budget_spent, "clock pre ddr:fail ", nullptr, 0, 0},
    // Without a bus the reset cannot tell the PMIC to restart: dropping PS_HOLD switches it off.
    {"spmi: no channel for this processor", [](fixture_board& b) { b.pmic.clear_channels(); },
     outcome::poweroff, nullptr, "sbl1_hw.c", 420, 0x22000009},
    {"pmic: a reason register that never answers",
     [](fixture_board& b) { b.pmic.no_answer(2, PM_POFF_REASON1); }, outcome::reset, nullptr,
     "sbl1_hw.c", 420, 0x22000009},
    {"pmic: the boot ROM set it up, and the revision block does not acknowledge",
     [](fixture_board& b) {
         b.pbl_apps.pm_init_flag = PBL_PM_INIT_DONE;
         b.pmic.nak(4, PM_REVID_MODEL);
     },
     outcome::log_budget_spent, "init pmic:fail ", nullptr, 0, 0},
    {"mmu: a pool too small for the region table",
     [](fixture_board& b) { b.pbl_platform.page_table_size = MMU_L1_SIZE + 2 * MMU_L2_SIZE; },
     outcome::reset, nullptr, "sbl1_mc.c", 1361, 0x01000044},
};

TEST(StartupDrivers, AFaultInEachDriverEndsAsStartUpSays) {
    for (const fault_case& c : faults) {
        SCOPED_TRACE(c.driver);
        fixture_board board;
        c.inject(board);
        ASSERT_EQ(boot(board), c.end);
        if (c.message != nullptr) {
            ASSERT_FALSE(fakes().logs.empty());
            EXPECT_EQ(fakes().logs[0].text, c.message);
        }
        if (c.file != nullptr) {
            EXPECT_STREQ(boot_err.record.first.file, c.file);
            EXPECT_EQ(boot_err.record.first.line, c.line);
            EXPECT_EQ(boot_err.record.first.code, c.code);
        }
    }
}

}  // namespace
