#include "programmer/platform/sbl1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "programmer/hw/mem.h"
#include "programmer/platform/boot_heap.h"
#include "programmer/platform/boot_services.h"
#include "programmer/platform/fuse_regs.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/mmu/mmu.h"
#include "programmer/platform/prng_regs.h"
#include "programmer/platform/reset_regs.h"
#include "programmer/platform/testing/platform_test_support.h"

namespace {

using platform_test::fakes;
using platform_test::fixture_board;
using platform_test::outcome;
using platform_test::ram_log;
using platform_test::run;

class Startup : public ::testing::Test {
  protected:
    outcome boot() {
        return run([this] { sbl1_main_ctl(&board_.pbl); });
    }
    shared_imem_record& imem() { return *hw::fixed<shared_imem_record>(SHARED_IMEM_ADDR); }
    uint64_t now_ns() { return board_.chip.clock().now_ns(); }

    fixture_board board_;
};

TEST_F(Startup, StepsRunInOrderToTheCommandLoop) {
    board_.prng.words = {0x5eed1234};
    memset(hw::fixed_region(CMD_SCRATCH_ADDR, CMD_SCRATCH_SIZE), 0xaa, CMD_SCRATCH_SIZE);

    ASSERT_EQ(boot(), outcome::command_loop);

    const std::vector<std::string> expected = {
        "clock_pre_init",
        "boot_secboot_ftbl_init",
        "boot_auth_record_image",
        "boot_rollback_version_check",
        "boot_bam_init",
        "clock_init",
        "pm_device_init",
        "prog_usb_boot_hook",
        "prog_state_init",
        "clock_pre_ddr_init(2)",
        "clock_init_level(1,1)",
        "pm_sbl_init",
        "prog_storage_init",
        "clock_init_level(3,3)",
        "pm_chg_set_input_limits(0,0,904,500,1)",
        "pm_chg_enable(0,0,1)",
        "prog_usb_start",
        "prog_command_loop",
    };
    EXPECT_EQ(fakes().calls, expected);
    EXPECT_TRUE(fakes().logs.empty());

    EXPECT_EQ(board_.chip.cpu().dacr, DACR_ALL_CLIENT);
    EXPECT_EQ(main_ctl.stack_canary, 0x5eed1234u);
    EXPECT_EQ(main_ctl.hash_type.type, 2u);
    EXPECT_EQ(main_ctl.hash_type.digest_len, 32u);
    EXPECT_EQ(boot_heap.pools[0].size, BOOT_HEAP_POOL0_SIZE);
    EXPECT_EQ(boot_heap.current, 0u);
    EXPECT_EQ(sbl1.command_shared_data, &board_.pbl);

    const boot_shared_info& info = boot_svc.info;
    EXPECT_EQ(info.magic1, 0xce473d94u);
    EXPECT_EQ(info.magic2, 0x3cb237bau);
    EXPECT_EQ(info.version, 1u);
    EXPECT_EQ(info.entry, 0x8006000u);
    EXPECT_EQ(info.use_count, 1u);

    const boot_clobber_table& t = boot_svc.clobber;
    ASSERT_EQ(t.count, 7u);
    EXPECT_EQ(t.entries[0].start, 0x8006000u);
    EXPECT_EQ(t.entries[0].size, 0x78000u);
    EXPECT_EQ(t.entries[6].start, 0x805c000u);
    EXPECT_EQ(t.entries[6].size, 0x22000u);
    EXPECT_FALSE(boot_clobber_check(0x8600100, 4));
    EXPECT_TRUE(boot_clobber_check(0x90000000, 0x1000));

    const uint8_t* scratch =
        static_cast<uint8_t*>(hw::fixed_region(CMD_SCRATCH_ADDR, CMD_SCRATCH_SIZE));
    EXPECT_EQ(std::count(scratch, scratch + CMD_SCRATCH_SIZE, 0),
              static_cast<long>(CMD_SCRATCH_SIZE));
    EXPECT_EQ(board_.reset.reg(RESET_STATUS_REG), 0xffu & 0x2f);
    EXPECT_EQ(imem().magic, SHARED_IMEM_MAGIC);
    EXPECT_EQ(imem().version, 1u);
}

TEST_F(Startup, BootLogInOrder) {
    ASSERT_EQ(boot(), outcome::command_loop);
    const std::string log = ram_log();
    const char* lines[] = {
        "S - BOOT_IMAGE_VERSION=",         "S - Boot Config, 0x00000000\r\n",
        "B -     10000 - PBL, Start\r\n",  "B -    100000 - PBL, End\r\n",
        "B -         0 - SBL1, Start\r\n", " - pm_device_init, Start\r\n",
        " - pm_device_init, Delta\r\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    EXPECT_EQ(log.substr(0, 133), boot_log_header);
    EXPECT_EQ(board_.uart.output, log);
}

TEST_F(Startup, AllFailingStepsRepeatTheirMessageEveryTwoSeconds) {
    fakes().clock_pre_ddr_result = 0;
    fakes().clock_init_level_result[1] = 0;
    fakes().clock_init_level_result[3] = 0;
    fakes().pm_sbl_init_result = 9;
    fakes().storage_result = 0;
    fakes().log_budget = 4;

    ASSERT_EQ(boot(), outcome::log_budget_spent);

    const auto& logs = fakes().logs;
    ASSERT_EQ(logs.size(), 4u);
    for (size_t i = 0; i < logs.size(); ++i) {
        EXPECT_EQ(logs[i].text,
                  "clock pre ddr:fail init clock:fail init pmic:fail init storage:fail init "
                  "clock:fail ");
        if (i > 0) {
            const uint64_t gap = logs[i].time_ns - logs[i - 1].time_ns;
            EXPECT_GE(gap, 2000000000u);
            EXPECT_LT(gap, 2000100000u);
        }
    }
    const auto& calls = fakes().calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "prog_command_loop"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "prog_usb_start"), 1);
    // The charger settings still ran.
    EXPECT_EQ(fakes().charger.size(), 2u);
}

TEST_F(Startup, OneFailedStepAddsOnlyItsText) {
    fakes().storage_result = 0;
    fakes().log_budget = 1;
    ASSERT_EQ(boot(), outcome::log_budget_spent);
    ASSERT_EQ(fakes().logs.size(), 1u);
    EXPECT_EQ(fakes().logs[0].text, "init storage:fail ");
}

struct fatal_case {
    const char* name;
    void (*arrange)(fixture_board&);
    const char* file;
    uint32_t line;
    uint32_t code;
};

const fatal_case fatal_cases[] = {
    {"prng locked", [](fixture_board& b) { b.prng.locked = true; }, "boot_error_handler.c", 615,
     0x24000005},
    {"timer", [](fixture_board& b) { b.counter.set_refuse_enable(); }, "sbl1_mc.c", 1509,
     0x04000001},
    {"no shared data", [](fixture_board& b) { b.pbl.apps = nullptr; }, "sbl1_mc.c", 333,
     0x01000001},
    {"no platform block", [](fixture_board& b) { b.pbl.platform = nullptr; }, "sbl1_mc.c", 333,
     0x01000001},
    {"mmu without data",
     [](fixture_board& b) {
         b.pbl_platform.page_table_base = 0;
         b.pbl_platform.page_table_size = 0;
     },
     "sbl1_mc.c", 1342, 0x01000001},
    {"mmu pool empty",
     [](fixture_board& b) {
         b.pbl_platform.mmu_flags = PBL_MMU_ENABLED;
         b.pbl_platform.page_table_base = 0x86300000;
         b.pbl_platform.page_table_size = MMU_L1_SIZE;
     },
     "sbl1_mc.c", 1361, 0x01000044},
    {"secure-boot tables", [](fixture_board&) { fakes().secboot_result = 0x12345; }, "sbl1_mc.c",
     1529, 0x37002345},
    {"rollback", [](fixture_board&) { fakes().rollback_result = 7; }, "boot_rollback_version.c",
     582, 0x37000007},
    {"temperature sensor", [](fixture_board& b) { b.tsens.never_valid = true; }, "sbl1_hw.c", 407,
     0x34000001},
    {"pmic", [](fixture_board&) { fakes().pm_device_init_result = 9; }, "sbl1_hw.c", 420,
     0x22000009},
};

TEST_F(Startup, EachFatalStepNamesItsFileLineAndCode) {
    for (const fatal_case& c : fatal_cases) {
        SCOPED_TRACE(c.name);
        fixture_board board;  // a fresh chip and fresh records for every case
        c.arrange(board);
        ASSERT_EQ(run([&board] { sbl1_main_ctl(&board.pbl); }), outcome::reset);
        EXPECT_STREQ(boot_err.record.first.file, c.file);
        EXPECT_EQ(boot_err.record.first.line, c.line);
        EXPECT_EQ(boot_err.record.first.code, c.code);
        EXPECT_EQ(boot_err.record.count, 1u);
        const auto& calls = fakes().calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "prog_state_init"), 0);
    }
}

TEST_F(Startup, FatalBeforeTheLoggerStillReachesTheReset) {
    // The first fatal site (the stack guard) runs before the logger: the handler must cope.
    board_.prng.locked = true;
    ASSERT_EQ(boot(), outcome::reset);
    EXPECT_EQ(ram_log(), "");
    EXPECT_EQ(imem().error_count, 1u);
}

TEST_F(Startup, FatalAfterTheLoggerIsLogged) {
    fakes().rollback_result = 7;
    ASSERT_EQ(boot(), outcome::reset);
    EXPECT_NE(ram_log().find(" - Error code 37000007 at boot_rollback_version.c Line 582\r\n"),
              std::string::npos);
}

TEST_F(Startup, PmicAlreadySetUpByTheBootRomSkipsDeviceInit) {
    board_.pbl_apps.pm_init_flag = PBL_PM_INIT_DONE;
    ASSERT_EQ(boot(), outcome::command_loop);
    const auto& calls = fakes().calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pm_device_init"), 0);
    EXPECT_EQ(ram_log().find("pm_device_init"), std::string::npos);
}

TEST_F(Startup, AbortFuseUnmasksAsynchronousAborts) {
    for (uint32_t fuse : {0u, 1u, 2u, 0xf1u, 0xfu}) {
        fixture_board board;
        board.fuses.set_row(FUSE_ABORT_CFG, fuse);
        ASSERT_EQ(run([&board] { sbl1_main_ctl(&board.pbl); }), outcome::command_loop);
        const bool unmasked = (board.chip.cpu().cpsr & hw::cpsr_a) == 0;
        EXPECT_EQ(unmasked, (fuse & 0xf) >= 2) << fuse;
    }
}

TEST_F(Startup, DebugCookieHoldsTheCoreBeforeTheStackGuard) {
    constexpr uint64_t release_ns = 5000000;
    board_.hold_for_debugger(release_ns);
    uint64_t first_random_read = 0;
    board_.chip.bus().add_watch(PRNG_DATA, 4, [&](sim::access&) {
        if (first_random_read == 0) {
            first_random_read = now_ns();
        }
    });
    ASSERT_EQ(boot(), outcome::command_loop);
    EXPECT_GE(first_random_read, release_ns);
    EXPECT_EQ(board_.chip.bus().read32(SHARED_IMEM_DEBUG_COOKIE_ADDR), 0u);
}

TEST_F(Startup, HotDieWaitsUntilItCools) {
    // tsens_init reads sensor 0 once, then every check reads it again.
    board_.tsens.sensor0_script = {350, 1100, 1100, -400, 350};
    ASSERT_EQ(boot(), outcome::command_loop);
    EXPECT_GE(now_ns(), 1500000000u);  // three out-of-range checks, 500 ms apart
    EXPECT_LT(now_ns(), 1600000000u);
}

TEST_F(Startup, DieThatStaysHotPowersOffAfterFortyChecks) {
    board_.tsens.deci_c[3] = 1200;
    ASSERT_EQ(boot(), outcome::poweroff);
    EXPECT_EQ(board_.tsens.scans, 1u + 40u);
    EXPECT_GE(now_ns(), 39ull * 500000000);
    EXPECT_LT(now_ns(), 40ull * 500000000);
    EXPECT_EQ(board_.pmic.ps_hold_action(0), 5);
    const auto& calls = fakes().calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "prog_state_init"), 0);
}

TEST_F(Startup, SharedImemRecordIsRebuiltWithItsCounterAtZero) {
    memset(hw::fixed_region(SHARED_IMEM_ADDR, 256), 0x3c, 256);
    ASSERT_EQ(boot(), outcome::command_loop);
    const uint8_t* raw = static_cast<uint8_t*>(hw::fixed_region(SHARED_IMEM_ADDR, 256));
    EXPECT_EQ(imem().magic, SHARED_IMEM_MAGIC);
    EXPECT_EQ(imem().version, 1u);
    EXPECT_EQ(imem().error_count, 0u);
    EXPECT_EQ(imem().last_error, 0xffffffffu);
    EXPECT_EQ(raw[199], 0xff);
    EXPECT_EQ(raw[200], 0x3c);

    // A valid record keeps its count across the next boot, which counts its own failure; a boot
    // that reaches the command loop starts the count again.
    imem().error_count = 2;
    platform_test::reset_platform_state();
    fakes().rollback_result = 7;
    ASSERT_EQ(boot(), outcome::reset);
    EXPECT_EQ(imem().error_count, 3u);
    platform_test::reset_platform_state();
    ASSERT_EQ(boot(), outcome::command_loop);
    EXPECT_EQ(imem().error_count, 0u);
}

}  // namespace
