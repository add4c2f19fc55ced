#include "programmer/platform/smem/smem.h"

#include <gtest/gtest.h>

#include <functional>

#include "programmer/hw/mem.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/boot_shared.h"
#include "programmer/platform/smem/smem_regs.h"
#include "programmer/platform/testing/platform_test_support.h"
#include "programmer/platform/timer.h"

namespace {

using platform_test::fixture_board;
using platform_test::outcome;
using platform_test::run;
using fixture = sim::smem_fixture;

class Smem : public ::testing::Test {
  public:
    void SetUp() override { ASSERT_EQ(boot_timer_init(), 0u); }
    template <typename T>
    T& at(uint32_t offset) {
        return *hw::fixed<T>(fixture::base + offset);
    }
    smem_heap_info& heap() { return at<smem_heap_info>(64); }
    smem_alloc_entry& entry(uint32_t id) { return at<smem_alloc_entry>(80 + 16 * id); }
    uint32_t* versions() { return &at<uint32_t>(8048); }
    // Runs `fn` expecting the error handler: the line it reports in "smem".
    uint32_t fatal_line(const std::function<void()>& fn) {
        EXPECT_EQ(run(fn), outcome::reset);
        EXPECT_STREQ(boot_err.record.first.file, "smem");
        return boot_err.record.first.line;
    }
    fixture_board board_;
};

TEST_F(Smem, InitFindsTheRegionThroughTheBootRecord) {
    smem_init();
    EXPECT_EQ(smem_drv.state, SMEM_STATE_READY);
    EXPECT_EQ(smem_drv.base, fixture::base);
    EXPECT_EQ(smem_drv.size, fixture::size);
    EXPECT_EQ(versions()[SMEM_VERSION_WORD], SMEM_VERSION_BITS);
    EXPECT_EQ(versions()[0], fixture::modem_version);
    EXPECT_EQ(smem_drv.partition.start, fixture::base + SMEM_PARTITION_START);
    EXPECT_EQ(smem_drv.partition.size, SMEM_PARTITION_SIZE);
    EXPECT_EQ(smem_get_addr(SMEM_ITEM_SPECIAL, 8), fixture::base + 8400);
    EXPECT_EQ(smem_get_addr(SMEM_ITEM_SPECIAL, 16), 0u);
    EXPECT_EQ(smem_alloc(SMEM_ITEM_HEAP_INFO, sizeof(smem_heap_info)), fixture::base + 64);
    EXPECT_EQ(smem_alloc(8, 64), fixture::base + 8536);
}

TEST_F(Smem, WithoutTheRecordTheDefaultRegionIsUsed) {
    board_.reset.set_reg(SMEM_INFO_PTR_LO, 0);
    smem_init();
    EXPECT_EQ(smem_drv.base, SMEM_DEFAULT_BASE);
    EXPECT_EQ(smem_drv.size, SMEM_DEFAULT_SIZE);
}

TEST_F(Smem, DynamicItemsAreAllocatedOnceAndFoundAgain) {
    const uint32_t a = smem_alloc(SMEM_ID_FRAMEWORK, 8192);
    EXPECT_EQ(a, fixture::base + fixture::heap_start);
    EXPECT_EQ(smem_alloc(SMEM_ID_FRAMEWORK, 8192), a);
    EXPECT_EQ(entry(SMEM_ID_FRAMEWORK).allocated, 1u);
    EXPECT_EQ(entry(SMEM_ID_FRAMEWORK).size, 8192u);
    // A size of 1 takes 8 bytes of the heap.
    const uint32_t b = smem_alloc(SMEM_ID_CHIP_INFO, 1);
    EXPECT_EQ(b, a + 8192);
    EXPECT_EQ(heap().free_offset, fixture::heap_start + 8192 + 8);
    EXPECT_EQ(heap().remaining, fixture::size - fixture::heap_start - 8192 - 8);
    EXPECT_EQ(board_.mutex.owner(SMEM_LOCK), 0u);  // released
    EXPECT_GE(board_.mutex.takes, 2u);

    // Both the heap information and the table entry reach memory for the other processors.
    bool heap_cleaned = false;
    bool entry_cleaned = false;
    for (const sim::cache_range& r : board_.chip.cpu().ranges) {
        heap_cleaned |= r.op == sim::cache_op::clean && r.addr == fixture::base + 64;
        entry_cleaned |= r.op == sim::cache_op::clean && r.addr == fixture::base + 80 + 16 * 137;
    }
    EXPECT_TRUE(heap_cleaned);
    EXPECT_TRUE(entry_cleaned);

    const uint32_t p = smem_alloc_dynamic(90, 12, true);
    EXPECT_EQ(p, fixture::base + SMEM_PARTITION_START);
    EXPECT_EQ(entry(90).partition, 4u);
    EXPECT_EQ(smem_alloc(90, 12), p);  // found again in the partition
}

TEST_F(Smem, EachFatalConditionNamesItsLine) {
    struct fatal_case {
        const char* what;
        std::function<void(Smem&)> arrange;
        std::function<void()> call;
        uint32_t line;
    };
    const fatal_case cases[] = {
        {"a fixed id allocated dynamically", [](Smem&) {}, [] { smem_alloc_dynamic(8, 8, false); },
         351},
        {"an id past the table", [](Smem&) {}, [] { smem_alloc(498, 8); }, 365},
        {"a second size", [](Smem&) { ASSERT_NE(smem_alloc(SMEM_ID_FRAMEWORK, 8192), 0u); },
         [] { smem_alloc(SMEM_ID_FRAMEWORK, 8000); }, 401},
        {"an exhausted heap", [](Smem& t) { t.heap().remaining = 16; }, [] { smem_alloc(100, 24); },
         462},
        // Rounded up in 32 bits this size would be 0 and take nothing from the heap.
        {"a size that rounds past 4 GiB", [](Smem&) {}, [] { smem_alloc(100, 0xfffffff9u); }, 462},
        {"a partition size that rounds past 4 GiB", [](Smem&) {},
         [] { smem_alloc_dynamic(101, 0xffffffffu, true); }, 462},
        {"heap not set up", [](Smem& t) { t.heap().initialized = 0; }, [] { smem_init(); }, 662},
        {"another major version", [](Smem& t) { t.versions()[3] = 0x000c0001; },
         [] { smem_init(); }, 707},
    };
    for (const fatal_case& c : cases) {
        SCOPED_TRACE(c.what);
        platform_test::reset_platform_state();
        *hw::fixed<shared_imem_record>(SHARED_IMEM_ADDR) = {};  // no count of earlier cases
        sim::leave_shared_memory(board_.chip, board_.reset);
        c.arrange(*this);
        EXPECT_EQ(fatal_line(c.call), c.line);
    }
}

TEST_F(Smem, WhatOtherProcessorsLeftIsCheckedBeforeUse) {
    // A free range that leaves the region, whether by its end or by 32-bit wrap-around.
    const smem_heap_info bad_heaps[] = {
        {1, fixture::size - 8, 16, 0},
        {1, 0xfffffff8, 0x10, 0},
    };
    for (const smem_heap_info& h : bad_heaps) {
        heap() = h;
        EXPECT_EQ(smem_alloc(200, 8), 0u);
        EXPECT_EQ(entry(200).allocated, 0u);
        EXPECT_EQ(heap().free_offset, h.free_offset);
    }
    // A table entry that points outside the region.
    entry(201) = {1, 0xfffffff0, 0x20, 0};
    EXPECT_EQ(smem_alloc(201, 0x20), 0u);
    entry(202) = {1, fixture::size - 8, 8, 0};
    EXPECT_EQ(smem_alloc(202, 8), fixture::base + fixture::size - 8);
}

TEST_F(Smem, ALockHeldElsewhereGivesNothingAfterABoundedWait) {
    smem_init();
    board_.mutex.hold_by_other(SMEM_LOCK);
    const uint64_t t0 = board_.chip.clock().now_ns();
    EXPECT_EQ(smem_alloc(300, 8), 0u);
    EXPECT_LT(board_.chip.clock().now_ns() - t0, 5'000'000u);
    EXPECT_EQ(entry(300).allocated, 0u);
    board_.mutex.release(SMEM_LOCK);
    EXPECT_NE(smem_alloc(300, 8), 0u);

    smem_drv.state = SMEM_STATE_UNUSABLE;
    EXPECT_EQ(smem_alloc(301, 8), 0u);
}

}  // namespace
