#include "programmer/platform/boot_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "programmer/hw/mem.h"
#include "programmer/platform/boot_services.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/reset_regs.h"
#include "programmer/platform/testing/platform_test_support.h"
#include "programmer/platform/timer.h"

namespace {

using platform_test::fixture_board;
using platform_test::outcome;
using platform_test::run;
using sim::power_action;

class BootError : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(boot_timer_init(), 0u);
        main_ctl.log_setup = {log_, sizeof log_, &meta_, nullptr};
        boot_log_init(&main_ctl.log_setup);
    }
    void boot_mode(uint32_t mode) {
        pbl_apps_block apps{};
        pbl_platform_block platform{};
        apps.boot_mode = mode;
        pbl_shared_data pbl{&apps, &platform};
        boot_shared_data_copy(&pbl);
    }
    shared_imem_record& imem() { return *hw::fixed<shared_imem_record>(SHARED_IMEM_ADDR); }
    size_t count_in_log(const std::string& what) const {
        const std::string text(log_, strnlen(log_, sizeof log_));
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }

    fixture_board board_;
    char log_[BOOT_LOG_RAM_SIZE] = {};
    boot_log_meta meta_{};
};

std::vector<int> order;
void note(void* arg) {
    order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
}

TEST_F(BootError, FirstErrorIsLoggedRecordedCountedAndResets) {
    boot_mode(1);
    order.clear();
    boot_error_callback_node a{}, b{};
    boot_error_install_callback(&a, note, reinterpret_cast<void*>(1));
    boot_error_install_callback(&b, note, reinterpret_cast<void*>(2));
    board_.chip.cpu().modes.r[0] = 0x1111;
    board_.chip.cpu().modes.abt_lr = 0xabcd;
    uint8_t* noncached = static_cast<uint8_t*>(hw::fixed_region(0x86700000, 0xe0000));
    noncached[0x1000] = 0x5a;

    EXPECT_EQ(run([] { boot_error_handler("sbl1_mc.c", 1509, 0x04000001); }), outcome::reset);

    EXPECT_EQ(count_in_log(" - Error code 4000001 at sbl1_mc.c Line 1509\r\n"), 1u);
    const boot_error_record& rec = boot_err.record;
    EXPECT_EQ(rec.first.code, 0x04000001u);
    EXPECT_EQ(rec.first.line, 1509u);
    EXPECT_STREQ(rec.first.file, "sbl1_mc.c");
    EXPECT_STREQ(rec.tag, "BOOT");
    EXPECT_EQ(rec.count, 1u);
    EXPECT_EQ(boot_svc.shared.platform.error_record, &boot_err.record);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));  // newest first

    const auto* regs = hw::fixed<boot_crash_regs>(BOOT_CRASH_REGS_ADDR);
    EXPECT_EQ(regs->r[0], 0x1111u);
    EXPECT_EQ(regs->abt_lr, 0xabcdu);
    EXPECT_EQ(board_.chip.bus().read32(0x8f600000), BOOT_CRASH_TAG);
    EXPECT_EQ(board_.chip.bus().read32(0x8f600004), 1u);
    EXPECT_EQ(static_cast<uint8_t*>(hw::fixed_region(0x8f600400 + 0x1000, 1))[0], 0x5a);
    const auto& ranges = board_.chip.cpu().ranges;
    ASSERT_EQ(ranges.size(), 2u);  // both saved regions cleaned to memory
    EXPECT_EQ(ranges[0].op, sim::cache_op::clean);
    EXPECT_EQ(ranges[0].addr, 0x8f600400u);
    EXPECT_EQ(ranges[0].size, 0xe0000u);
    EXPECT_EQ(ranges[1].addr, 0x8f6e0400u);
    EXPECT_EQ(ranges[1].size, 0x80000u);
    EXPECT_EQ(imem().error_count, 1u);
    EXPECT_EQ(imem().last_error, 0x04000001u);
    EXPECT_EQ(board_.reset.last_action, power_action::hard_reset);
    EXPECT_FALSE(board_.reset.download_requested);
}

struct nesting_ctx {
    int depth;
};
void raise_again(void* arg) {
    auto* ctx = static_cast<nesting_ctx*>(arg);
    ++ctx->depth;
    boot_error_handler("callback.c", 100 + ctx->depth, 0x100 + ctx->depth);
}

TEST_F(BootError, NestedErrorsFillTheirSlotsAndGoOnToTheReset) {
    boot_mode(1);
    nesting_ctx ctx{0};
    boot_error_callback_node node{};
    boot_error_install_callback(&node, raise_again, &ctx);
    EXPECT_EQ(run([] { boot_error_handler("first.c", 1, 0x1); }), outcome::reset);
    // The callback ran once (first error only); its error is the second.
    EXPECT_EQ(ctx.depth, 1);
    EXPECT_EQ(boot_err.record.count, 2u);
    EXPECT_EQ(boot_err.record.more[0].code, 0x101u);
    EXPECT_STREQ(boot_err.record.more[0].file, "callback.c");
    EXPECT_EQ(count_in_log("Error code"), 1u);
    EXPECT_EQ(main_ctl.error_nesting, 2u);
}

TEST_F(BootError, FourthNestedErrorSpins) {
    main_ctl.error_nesting = 2;
    EXPECT_EQ(run([] { boot_error_handler("third.c", 3, 0x3); }), outcome::reset);
    EXPECT_EQ(boot_err.record.more[1].code, 0x3u);
    EXPECT_EQ(boot_err.record.count, 3u);
    EXPECT_EQ(count_in_log("Error code"), 0u);
    const unsigned drops = board_.reset.ps_hold_drops;
    EXPECT_EQ(run([] { boot_error_handler("fourth.c", 4, 0x4); }), outcome::halt);
    EXPECT_EQ(board_.reset.ps_hold_drops, drops);  // no further reset request
    EXPECT_EQ(boot_err.record.count, 3u);
}

TEST_F(BootError, OnlyTheNewestTwentyCallbacksRun) {
    order.clear();
    boot_error_callback_node nodes[25];
    for (int i = 0; i < 25; ++i) {
        boot_error_install_callback(&nodes[i], note, reinterpret_cast<void*>(intptr_t{i}));
    }
    run([] { boot_error_handler("x.c", 1, 1); });
    ASSERT_EQ(order.size(), 20u);
    EXPECT_EQ(order.front(), 24);
    EXPECT_EQ(order.back(), 5);
}

TEST_F(BootError, BootModeChoosesDownloadOrHardReset) {
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
        platform_test::reset_platform_state();
        board_.reset.set_reg(BOOT_MISC_REG, 0);
        imem().error_count = 0;
        boot_mode(mode);
        EXPECT_EQ(run([] { boot_error_handler("x.c", 1, 1); }), outcome::reset);
        const bool dload = mode == 2 || mode == 4 || mode == 5 || mode == 8;
        EXPECT_EQ(board_.reset.download_requested, dload) << mode;
        EXPECT_EQ(board_.reset.last_action,
                  dload ? power_action::warm_reset : power_action::hard_reset)
            << mode;
    }
}

TEST_F(BootError, FourthErrorCountedAcrossResetsPowersOff) {
    imem().magic = SHARED_IMEM_MAGIC;
    imem().error_count = 2;
    EXPECT_EQ(run([] { boot_error_handler("x.c", 1, 7); }), outcome::reset);
    EXPECT_EQ(imem().error_count, 3u);
    platform_test::reset_platform_state();  // the next boot
    EXPECT_EQ(run([] { boot_error_handler("x.c", 1, 8); }), outcome::poweroff);
    EXPECT_EQ(imem().error_count, 4u);
    EXPECT_EQ(imem().last_error, 8u);
    EXPECT_EQ(board_.reset.last_code, 5);
}

TEST_F(BootError, RecordWithoutItsMagicIsMadeValidBeforeCounting) {
    // What a cold boot leaves: no magic, and bytes that would read as a count of 0xFFFFFFFF.
    memset(&imem(), 0xff, sizeof(shared_imem_record));
    imem().magic = 0;
    EXPECT_EQ(run([] { boot_error_handler("x.c", 1, 7); }), outcome::reset);
    EXPECT_EQ(imem().magic, SHARED_IMEM_MAGIC);
    EXPECT_EQ(imem().version, SHARED_IMEM_VERSION);
    EXPECT_EQ(imem().error_count, 1u);
    EXPECT_EQ(imem().last_error, 7u);
}

TEST_F(BootError, NullFileNamePrintsAPlaceholder) {
    EXPECT_EQ(run([] { boot_error_handler(nullptr, 9, 0x22); }), outcome::reset);
    EXPECT_EQ(count_in_log("Error code 22 at (no file) Line 9\r\n"), 1u);
    EXPECT_STREQ(boot_err.record.first.file, "(no file)");
}

TEST_F(BootError, WithoutACrashRecordNothingIsSaved) {
    main_ctl.crash_regs_addr = 0;
    run([] { boot_error_handler("x.c", 1, 1); });
    EXPECT_EQ(board_.chip.bus().read32(0x8f600000), 0u);
    EXPECT_EQ(board_.chip.bus().read32(BOOT_CRASH_REGS_ADDR), 0u);
}

TEST_F(BootError, FatalEntriesAndArgumentChecks) {
    struct row {
        void (*fn)();
        uint32_t code;
        uint32_t line;
        const char* file;
    };
    const row rows[] = {
        {[] { boot_undefined_instruction_c_handler(); }, 1, 485, BOOT_ERROR_FILE},
        {[] { boot_swi_c_handler(); }, 2, 490, BOOT_ERROR_FILE},
        {[] { boot_prefetch_abort_c_handler(); }, 3, 497, BOOT_ERROR_FILE},
        {[] { boot_data_abort_c_handler(); }, 4, 504, BOOT_ERROR_FILE},
        {[] { boot_reserved_c_handler(); }, 5, 509, BOOT_ERROR_FILE},
        {[] { boot_irq_c_handler(); }, 6, 514, BOOT_ERROR_FILE},
        {[] { boot_fiq_c_handler(); }, 7, 519, BOOT_ERROR_FILE},
        {[] { boot_clib_fatal_c_handler(); }, 8, 555, BOOT_ERROR_FILE},
        {[] { boot_error_fatal("drv.c", 77); }, 114, 77, "drv.c"},
        {[] { boot_error_install_callback(nullptr, note, nullptr); }, BOOT_ERR_NULL_PTR, 374,
         BOOT_ERROR_FILE},
        {[] {
             boot_error_callback_node n{};
             boot_error_install_callback(&n, nullptr, nullptr);
         },
         BOOT_ERR_NULL_PTR, 374, BOOT_ERROR_FILE},
    };
    for (const row& r : rows) {
        platform_test::reset_platform_state();
        imem().error_count = 0;
        EXPECT_EQ(run(r.fn), outcome::reset);
        EXPECT_EQ(boot_err.record.first.code, r.code);
        EXPECT_EQ(boot_err.record.first.line, r.line);
        EXPECT_STREQ(boot_err.record.first.file, r.file);
    }
}

TEST_F(BootError, CallersReachTheHandlerThroughTheHookTable) {
    static uint32_t seen = 0;
    main_ctl.error_hook.error_handler = [](const char*, uint32_t, uint32_t code) {
        seen = code;
        throw sim::halt_event{};
    };
    EXPECT_EQ(run([] { boot_error_fatal("x.c", 1); }), outcome::halt);
    EXPECT_EQ(seen, 114u);
}

TEST_F(BootError, StackGuardTakesItsWordFromTheGenerator) {
    EXPECT_EQ(main_ctl.stack_canary, BOOT_STACK_CANARY_INITIAL);
    board_.prng.words = {0x600dcafe};
    boot_stack_guard_init();
    EXPECT_EQ(main_ctl.stack_canary, 0x600dcafeu);

    board_.prng.locked = true;
    EXPECT_EQ(run([] { boot_stack_guard_init(); }), outcome::reset);
    EXPECT_EQ(boot_err.record.first.code, 0x24000005u);
    EXPECT_EQ(boot_err.record.first.line, 615u);
}

TEST_F(BootError, StackGuardFailureStopsWithoutTheHandler) {
    EXPECT_EQ(run([] { stack_guard_fail(); }), outcome::halt_cleared);
    EXPECT_EQ(main_ctl.error_nesting, 0u);
    EXPECT_EQ(count_in_log("Error"), 0u);
    EXPECT_EQ(board_.reset.ps_hold_drops, 0u);
}

}  // namespace
