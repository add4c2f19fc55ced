#include "programmer/platform/framework/kiv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/hw/mem.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/boot_heap.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/smem/smem.h"
#include "programmer/platform/testing/platform_test_support.h"
#include "programmer/platform/testing/prop_blob_test_builder.h"
#include "programmer/platform/timer.h"

namespace {

using platform_test::fixture_board;
using platform_test::outcome;
using platform_test::ram_log;
using platform_test::run;

// A driver for one device, recording what the framework calls.
struct test_driver {
    std::vector<std::string> calls;
    int32_t open_result = 0;
    uint32_t version = 0x10003;
    bool needs_open = true;
    drv_device dev{};
};
test_driver* the_driver = nullptr;

int32_t t_open(drv_handle) {
    the_driver->calls.push_back("open");
    return the_driver->open_result;
}
int32_t t_close(drv_handle) {
    the_driver->calls.push_back("close");
    return 0;
}
int32_t t_info(drv_handle, uint32_t info[DRV_INFO_WORDS]) {
    info[1] = the_driver->version;
    return 0;
}
int32_t t_deinit(drv_handle) {
    the_driver->calls.push_back("deinit");
    return 0;
}
constexpr drv_interface t_ops = {t_open, t_close, t_info, t_deinit};
int32_t t_attach(uint32_t, drv_handle* out) {
    the_driver->calls.push_back("attach");
    the_driver->dev.ops = &t_ops;
    *out = drv_device_attach(&the_driver->dev, the_driver->needs_open);
    return 0;
}

constexpr uint32_t served[] = {0x2000021, 0x2000022};
constexpr drv_driver drivers[] = {{nullptr, 0, nullptr}, {t_attach, 2, served}};

class Framework : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(boot_timer_init(), 0u);
        platform_test::start_ram_log();
        the_driver = &driver_;
        drv_use_tables(&tables_);
        boot_heap_pool_init(0, heap_, sizeof heap_);
        ASSERT_EQ(boot_heap_select(0), 0u);
    }
    void TearDown() override {
        drv_use_tables(nullptr);
        drv_props_use(nullptr, 0);
    }
    fixture_board board_;
    test_driver driver_;
    drv_tables tables_{drivers, 2, nullptr, 0};
    alignas(32) uint8_t heap_[1024];
};

TEST_F(Framework, AttachOpensOnTheFirstAttachAndDetachClosesOnTheLast) {
    drv_handle a = 0;
    drv_handle b = 0;
    ASSERT_EQ(drv_attach(0x2000022, &a), 0);
    ASSERT_EQ(drv_attach(0x2000022, &b), 0);
    EXPECT_EQ(driver_.dev.device_refs, 2u);
    EXPECT_EQ(drv_detach(b), 0);
    EXPECT_EQ(drv_detach(a), 0);
    const std::vector<std::string> want = {"attach", "open", "attach", "close", "deinit"};
    EXPECT_EQ(driver_.calls, want);
    EXPECT_EQ(drv_detach(0), DRV_ERR);
    EXPECT_EQ(drv_attach(0x2000099, &a), DRV_ERR_NOT_SERVED);

    // A handle that needs no open step is never opened or closed.
    driver_.calls.clear();
    driver_.needs_open = false;
    ASSERT_EQ(drv_attach(0x2000021, &a), 0);
    EXPECT_EQ(a & DRV_HANDLE_NO_OPEN, DRV_HANDLE_NO_OPEN);
    EXPECT_EQ(drv_detach(a), 0);
    EXPECT_EQ(driver_.calls, (std::vector<std::string>{"attach", "deinit"}));

    // A failing open detaches again and reports the open's error.
    driver_.calls.clear();
    driver_.needs_open = true;
    driver_.open_result = 5;
    EXPECT_EQ(drv_attach(0x2000021, &a), 5);
    EXPECT_EQ(driver_.dev.device_refs, 0u);
    EXPECT_EQ(driver_.calls, (std::vector<std::string>{"attach", "open", "close", "deinit"}));
}

TEST_F(Framework, VersionedAttachComparesTheMajorVersion) {
    struct version_case {
        uint32_t version;
        int32_t result;
    };
    const version_case cases[] = {
        {0x10003, 0}, {0x10000, 0}, {0x1ffff, 0}, {0x20000, DRV_ERR}, {0x0ffff, DRV_ERR}};
    for (const version_case& c : cases) {
        driver_.version = c.version;
        drv_handle h = 0;
        EXPECT_EQ(drv_attach_versioned("test", 0x2000021, 0x10000, &h), c.result) << c.version;
        if (c.result == 0) {
            EXPECT_EQ(driver_.dev.device_refs, 1u);
            EXPECT_EQ(drv_detach(h), 0);
        }
        EXPECT_EQ(driver_.dev.device_refs, 0u) << c.version;
    }
    drv_handle h = 0;
    EXPECT_EQ(drv_attach_versioned("none", 0x2000077, 0x10000, &h), DRV_ERR_NOT_SERVED);
}

TEST_F(Framework, NamesAreFoundByHashAndThenCompared) {
    // "Ez" and "FY" share a djb2 hash.
    static_assert(drv_name_hash("Ez") == drv_name_hash("FY"));
    const prop_rec_desc ez[] = {prop_blob::u32("who", 1)};
    const prop_rec_desc fy[] = {prop_blob::u32("who", 2)};
    const prop_rec_desc alias[] = {prop_blob::u32("who", 3)};
    const std::vector<uint8_t> blob =
        platform_test::make_blob({{0x100, ez, 1}, {0x200, fy, 1}, {0x300, alias, 1}});
    drv_props_use(blob.data(), static_cast<uint32_t>(blob.size()));
    static const drv_name_entry aliases[] = {{0, "dev-b", 0x300, nullptr, 0},
                                             {0, "dev-a", 0x100, nullptr, 0}};
    static const drv_name_entry names[] = {
        {drv_name_hash("Ez"), "Ez", 0x100, nullptr, 0},
        {drv_name_hash("FY"), "FY", 0x200, nullptr, 0},
        {drv_name_hash("dev-b"), "dev", 0, aliases, 2},
    };
    tables_.names = names;
    tables_.name_count = 3;
    drv_prop_dir d{};
    ASSERT_EQ(drv_props_by_name("FY", &d), 0);
    EXPECT_EQ(drv_prop_u32(&d, "who", 0), 2u);
    ASSERT_EQ(drv_props_by_name("Ez", &d), 0);
    EXPECT_EQ(drv_prop_u32(&d, "who", 0), 1u);
    ASSERT_EQ(drv_props_by_name("dev-b", &d), 0);
    EXPECT_EQ(drv_prop_u32(&d, "who", 0), 3u);
    EXPECT_EQ(drv_props_by_name("dev", &d), DRV_ERR);  // the entry's aliases decide
    EXPECT_EQ(drv_props_by_name("Fz", &d), DRV_ERR);
    EXPECT_EQ(d.blob, nullptr);
}

TEST_F(Framework, TheImageFindsItsDriversByName) {
    drv_use_tables(nullptr);
    drv_prop_dir d{};
    ASSERT_EQ(drv_props_by_name("KIVDEVICEID_SPMI_DEVICE", &d), 0);
    EXPECT_NE(drv_prop_u32(&d, "pmic_arb_base_addr", 0), 0u);
    EXPECT_EQ(drv_props_by_name("/boot/pmic/com", &d), 0);
}

TEST_F(Framework, ContextBlocksLiveInTheSharedArea) {
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    ASSERT_EQ(KIVGLBCTXT_AllocCtxt("first", 17, &a), 0);
    ASSERT_EQ(KIVGLBCTXT_AllocCtxt("second", 16, &b), 0);
    ASSERT_EQ(KIVGLBCTXT_AllocCtxt("first", 500, &c), 0);
    EXPECT_EQ(c, a);  // an existing name is found, not allocated again
    // Item 404 does not start on a 4096 boundary here: its first word says how far it is.
    const uint32_t item = smem_alloc(SMEM_ID_FRAMEWORK, KIVGLBCTXT_ITEM_SIZE);
    const uint32_t skip = 4096 - item % 4096;
    EXPECT_EQ(*hw::fixed<uint32_t>(item), skip);
    EXPECT_EQ(drv_fw.ctx_area, item + skip);
    const auto* first = hw::fixed<kiv_ctx_block>(drv_fw.ctx_area);
    EXPECT_STREQ(first->name, "kivspinlock");
    EXPECT_EQ(first->size, 32u);
    EXPECT_EQ(first->lock, 0u);
    EXPECT_EQ(static_cast<kiv_ctx_block*>(a), first + 1);
    EXPECT_EQ(static_cast<kiv_ctx_block*>(a)->size, 32u);
    EXPECT_EQ(static_cast<kiv_ctx_block*>(b)->size, 16u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b), reinterpret_cast<uint8_t*>(a) + 32);
    // Names compare on 11 bytes.
    ASSERT_EQ(KIVGLBCTXT_AllocCtxt("abcdefghijkXYZ", 32, &a), 0);
    ASSERT_EQ(KIVGLBCTXT_AllocCtxt("abcdefghijkQ", 64, &c), 0);
    EXPECT_EQ(a, c);
    EXPECT_EQ(KIVGLBCTXT_AllocCtxt("huge", 4096, &a), DRV_ERR);
}

TEST_F(Framework, ContextsOtherProcessorsLeftAreKept) {
    // Item 404 as another processor left it: the spinlock block and a context of its own.
    const uint32_t item = smem_alloc(SMEM_ID_FRAMEWORK, KIVGLBCTXT_ITEM_SIZE);
    const uint32_t area = item + (4096 - item % 4096);
    auto* blocks = hw::fixed<kiv_ctx_block>(area);
    blocks[0] = {32, "kivspinlock", {}, 0};
    blocks[1] = {64, "modem", {}, 0};
    hw::fixed<uint32_t>(area + 32)[8] = 0xc0ffee;
    void* p = nullptr;
    ASSERT_EQ(KIVGLBCTXT_AllocCtxt("modem", 64, &p), 0);
    EXPECT_EQ(p, &blocks[1]);
    EXPECT_EQ(hw::fixed<uint32_t>(area + 32)[8], 0xc0ffeeu);
    ASSERT_EQ(KIVGLBCTXT_AllocCtxt("apps", 16, &p), 0);
    EXPECT_EQ(p, hw::fixed_region(area + 96, 16));
}

TEST_F(Framework, ASixteenByteContextAtTheAreasEndIsFoundAgain) {
    ASSERT_EQ(KIVGLBCTXT_Init(), 0);
    // Another processor's context leaves exactly 16 bytes at the end of the area.
    auto* other = hw::fixed<kiv_ctx_block>(drv_fw.ctx_area + 32);
    other->size = KIVGLBCTXT_AREA - 32 - 16;
    void* p = nullptr;
    ASSERT_EQ(KIVGLBCTXT_AllocCtxt("tail", 16, &p), 0);
    EXPECT_EQ(p, hw::fixed_region(drv_fw.ctx_area + KIVGLBCTXT_AREA - 16, 16));
    void* again = nullptr;
    ASSERT_EQ(KIVGLBCTXT_AllocCtxt("tail", 16, &again), 0);
    EXPECT_EQ(again, p);
}

TEST_F(Framework, InitGivesUpOnALockHeldElsewhere) {
    const uint32_t item = smem_alloc(SMEM_ID_FRAMEWORK, KIVGLBCTXT_ITEM_SIZE);
    const uint32_t area = item + (4096 - item % 4096);
    hw::fixed<kiv_ctx_block>(area)->lock = 2;
    EXPECT_EQ(KIVGLBCTXT_Init(), DRV_ERR);
    EXPECT_EQ(drv_fw.ctx_ready, 0u);
    EXPECT_NE(ram_log().find("Cannot lock in KIVGLBCTXT_Init: lock:0x2"), std::string::npos);
}

TEST_F(Framework, AChainLeftBrokenElsewhereEndsTheWalk) {
    ASSERT_EQ(KIVGLBCTXT_Init(), 0);
    auto* second = hw::fixed<kiv_ctx_block>(drv_fw.ctx_area + 32);
    void* p = nullptr;
    for (uint32_t size : {0xfffff000u, 4096u - 31u, 4066u}) {
        second->size = size;
        EXPECT_EQ(KIVGLBCTXT_AllocCtxt("next", 16, &p), DRV_ERR) << size;
    }
    // A chain that fills the area exactly leaves no room and no walk past it.
    second->size = 4096 - 32;
    EXPECT_EQ(KIVGLBCTXT_AllocCtxt("next", 16, &p), DRV_ERR);
}

TEST_F(Framework, ALockHeldElsewhereGivesUpAfterFiveHundredWaits) {
    ASSERT_EQ(KIVGLBCTXT_Init(), 0);
    hw::fixed<kiv_ctx_block>(drv_fw.ctx_area)->lock = 7;
    const uint64_t t0 = board_.chip.clock().now_ns();
    void* p = nullptr;
    EXPECT_EQ(KIVGLBCTXT_AllocCtxt("x", 16, &p), DRV_ERR);
    const uint64_t waited = board_.chip.clock().now_ns() - t0;
    EXPECT_GE(waited, 500'000'000u);
    EXPECT_LT(waited, 520'000'000u);
    EXPECT_NE(ram_log().find("Cannot lock in KIVGLBCTXT_AllocCtxt: lock:0x7"), std::string::npos);
}

TEST_F(Framework, HeapReportsAreFatal) {
    drv_use_tables(nullptr);  // the reset that follows finds the PMIC through the image's names
    void* p = nullptr;
    ASSERT_EQ(KIVSYS_Malloc(40, &p), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    drv_free(p);
    EXPECT_EQ(drv_fw.frees, 1u);
    struct fatal_case {
        uint32_t size;
        const char* text;
    };
    for (const fatal_case& c : {fatal_case{0, "KIVSYS_Malloc: size cannot be zero"},
                                fatal_case{4096, "KIVSYS_Malloc: OUT OF MEMORY"}}) {
        main_ctl.error_nesting = 0;
        EXPECT_EQ(run([&] { (void)KIVSYS_Malloc(c.size, &p); }), outcome::reset);
        EXPECT_STREQ(boot_err.record.first.file, "KIVModEnv");
        EXPECT_EQ(boot_err.record.first.line, 615u);
        EXPECT_NE(ram_log().find(c.text), std::string::npos) << c.text;
    }
}

TEST_F(Framework, MemoryRegionsAndCacheOperations) {
    mem_region_desc* d = nullptr;
    ASSERT_EQ(mem_region_alloc(0x40000000 | 0x120, nullptr, 64, &d, nullptr), 0);
    EXPECT_EQ(d->kind, MEM_REGION_KIND);
    EXPECT_EQ(d->self, d);
    EXPECT_EQ(d->flags, MEM_REGION_FROM_HEAP | 0x120 | 3);
    EXPECT_NE(d->va, 0u);  // taken from the heap
    EXPECT_EQ(d->pa, d->va);
    mem_region_desc mine{};
    const mem_region_addr at = {0x86700000, 0x86700000};
    ASSERT_EQ(mem_region_alloc(MEM_REGION_NO_ALLOC | 0x12345, &at, 4096, &d, &mine), 0);
    EXPECT_EQ(d, &mine);
    EXPECT_EQ(mine.flags & MEM_REGION_FROM_HEAP, 0u);
    mem_region_info info{};
    ASSERT_EQ(mem_region_get_info(d, &info), 0);
    EXPECT_EQ(info.va, 0x86700000u);
    EXPECT_EQ(info.size, 4096u);
    EXPECT_EQ(info.size_again, 4096u);
    EXPECT_EQ(info.flags, (MEM_REGION_NO_ALLOC | 0x12345 | 3) & 0xffff0);
    EXPECT_EQ(mem_region_get_info(reinterpret_cast<const mem_region_desc*>(1), &info), DRV_ERR);
    EXPECT_EQ(mem_region_alloc(0, nullptr, 0, &d, nullptr), DRV_ERR);
    EXPECT_NE(ram_log().find("MMU SW Config Error"), std::string::npos);

    board_.chip.cpu().ranges.clear();
    EXPECT_EQ(drv_cache_op(DRV_CACHE_INVALIDATE, 0x86700000, 64), 0);
    EXPECT_EQ(drv_cache_op(DRV_CACHE_CLEAN, 0x86700040, 32), 0);
    EXPECT_EQ(drv_cache_op(DRV_CACHE_CLEAN_INVALIDATE, 0x86700080, 16), 0);
    EXPECT_EQ(drv_cache_op(4, 0x86700080, 16), DRV_ERR);
    const auto& r = board_.chip.cpu().ranges;
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].op, sim::cache_op::invalidate);
    EXPECT_EQ(r[1].op, sim::cache_op::clean);
    EXPECT_EQ(r[2].op, sim::cache_op::clean_invalidate);
    EXPECT_EQ(r[2].addr, 0x86700080u);

    const uint64_t t0 = board_.chip.clock().now_ns();
    drv_busywait(250);
    EXPECT_GE(board_.chip.clock().now_ns() - t0, 250'000u);
    void* sync = nullptr;
    EXPECT_EQ(drv_sync_create(&sync), 0);
    EXPECT_NE(sync, nullptr);
    drv_sync_enter(sync);
    drv_sync_leave(sync);
    EXPECT_EQ(drv_event_wait(sync), DRV_ERR);
}

}  // namespace
