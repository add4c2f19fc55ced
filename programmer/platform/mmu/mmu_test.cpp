#include "programmer/platform/mmu/mmu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "programmer/hw/mem.h"
#include "programmer/platform/testing/platform_test_support.h"

namespace {

using platform_test::fixture_board;

constexpr uint32_t area = 0x86700000;  // board memory for the tables

uint32_t* l1() {
    return static_cast<uint32_t*>(hw::fixed_region(area, MMU_L1_SIZE));
}
uint32_t word(uint32_t addr) {
    return *hw::fixed<uint32_t>(addr);
}

const mmu_region end_mark = {0, MMU_REGION_END, 0, 0, 0, 0, 0, 0};

TEST(Mmu, SixteenKilobyteAreaHasNoPool) {
    fixture_board board;
    mmu_l2_pool_init(area, MMU_L1_SIZE);
    EXPECT_EQ(mmu_pool.free, 0u);
    const mmu_region pages[] = {{0x08006000, 0x08006000, 8, MMU_PAGES, 0x220, 0x104, 0, 0},
                                end_mark};
    EXPECT_EQ(mmu_map_regions(area, pages), 0u);
    EXPECT_EQ(l1()[0x080], 0u);  // nothing written
    const mmu_region sections[] = {
        {0x80000000, 0x80000000, 2048, MMU_SECTIONS_NS, 0xc00, 0x4, 0x10, 0}, end_mark};
    EXPECT_EQ(mmu_map_regions(area, sections), 1u);
    EXPECT_EQ(l1()[0x800], 0x80000000u | 0xc00 | 0x4 | 0x10 | 2 | (1u << 19));
    EXPECT_EQ(l1()[0x801], 0x80100000u | 0xc00 | 0x4 | 0x10 | 2 | (1u << 19));
    EXPECT_EQ(l1()[0x802], 0u);
    EXPECT_EQ(mmu_map_regions(area, &end_mark), 1u);
}

TEST(Mmu, PageRegionsGetATableWithIdentityFill) {
    fixture_board board;
    // Five page regions count as five tables needed, though three megabytes hold them.
    mmu_l2_pool_init(area, MMU_L1_SIZE + 4 * MMU_L2_SIZE);
    ASSERT_EQ(mmu_pool.free, 4u);
    EXPECT_EQ(mmu_map_regions(area, mmu_boot_regions), 0u);
    EXPECT_EQ(l1()[0xfff], 0u);
    mmu_l2_pool_init(area, MMU_L1_SIZE + 5 * MMU_L2_SIZE);
    ASSERT_EQ(mmu_map_regions(area, mmu_boot_regions), 1u);
    EXPECT_EQ(mmu_pool.free, 2u);
    const uint32_t t = l1()[0x080] & ~0x3ffu;
    EXPECT_EQ(l1()[0x080] & 3, 1u);
    EXPECT_EQ(word(t + 4 * 0x06), 0x08006000u | 0x220 | 0x104 | 2);  // first code page
    EXPECT_EQ(word(t + 4 * 0x56), 0x08056000u | 0x30 | 0x104 | 1 | 2);
    EXPECT_EQ(word(t + 4 * 0x00), 0x08000000u | 0x37);  // outside the region: identity
    // The second debug row reused the table of the first.
    const uint32_t dbg = l1()[0x002] & ~0x3ffu;
    EXPECT_EQ(word(dbg + 4 * 0x24), 0x00224000u | 0x220 | 0x40 | 2);
    EXPECT_EQ(word(dbg + 4 * 0x26), 0x00226000u | 0x30 | 0x40 | 1 | 2);
    EXPECT_EQ(l1()[0xfff], 0xfff00000u | 0xc00 | 0x4 | 0x10 | 2);
}

TEST(Mmu, PoolCopiesTablesThatLieOutsideIt) {
    fixture_board board;
    const uint32_t outside = area + 0x80000;
    *hw::fixed<uint32_t>(outside + 8) = 0x12345;
    l1()[0x010] = outside | 1;
    mmu_l2_pool_init(area, MMU_L1_SIZE + 2 * MMU_L2_SIZE);
    EXPECT_EQ(l1()[0x010], (area + MMU_L1_SIZE) | 1);
    EXPECT_EQ(word(area + MMU_L1_SIZE + 8), 0x12345u);
    EXPECT_EQ(mmu_pool.free, 1u);
}

}  // namespace

namespace {

TEST(Mmu, PagesMapThePhysicalBasePlusTheirOffset) {
    fixture_board board;
    mmu_l2_pool_init(area, MMU_L1_SIZE + 2 * MMU_L2_SIZE);
    const mmu_region moved[] = {{0x10003000, 0x20005000, 8, MMU_PAGES, 0x30, 0x4, 1, 0}, end_mark};
    ASSERT_EQ(mmu_map_regions(area, moved), 1u);
    const uint32_t t = l1()[0x200] & ~0x3ffu;
    EXPECT_EQ(word(t + 4 * 5), 0x10003000u | 0x30 | 0x4 | 1 | 2);
    EXPECT_EQ(word(t + 4 * 6), 0x10004000u | 0x30 | 0x4 | 1 | 2);
    EXPECT_EQ(word(t + 4 * 7), 0x20007000u | 0x37);  // identity outside the region
}

TEST(Mmu, PageRegionAcrossAMegabyteIsMappedInBothTables) {
    fixture_board board;
    const mmu_region across[] = {{0x080fe000, 0x080fe000, 16, MMU_PAGES_NS, 0x30, 0x4, 1, 0},
                                 end_mark};
    // Two megabytes need two tables: with one the map fails and writes nothing.
    mmu_l2_pool_init(area, MMU_L1_SIZE + MMU_L2_SIZE);
    EXPECT_EQ(mmu_map_regions(area, across), 0u);
    EXPECT_EQ(l1()[0x080], 0u);
    EXPECT_EQ(l1()[0x081], 0u);

    mmu_l2_pool_init(area, MMU_L1_SIZE + 2 * MMU_L2_SIZE);
    ASSERT_EQ(mmu_map_regions(area, across), 1u);
    EXPECT_EQ(mmu_pool.free, 0u);
    const uint32_t lo = l1()[0x080] & ~0x3ffu;
    const uint32_t hi = l1()[0x081] & ~0x3ffu;
    EXPECT_EQ(l1()[0x081] & 0x3ff, 1u | (1u << 3));
    EXPECT_EQ(word(lo + 4 * 0xfe), 0x080fe000u | 0x37);
    EXPECT_EQ(word(lo + 4 * 0xff), 0x080ff000u | 0x37);
    EXPECT_EQ(word(hi + 4 * 0x00), 0x08100000u | 0x37);
    EXPECT_EQ(word(hi + 4 * 0x01), 0x08101000u | 0x37);
    EXPECT_EQ(word(hi + 4 * 0x02), 0x08102000u | 0x37);
    // A table already in place is reused: no pool table needed.
    const mmu_region again[] = {{0x08105000, 0x08105000, 4, MMU_PAGES, 0x220, 0x104, 0, 0},
                                end_mark};
    ASSERT_EQ(mmu_map_regions(area, again), 1u);
    EXPECT_EQ(word(hi + 4 * 0x05), 0x08105000u | 0x220 | 0x104 | 2);
}

TEST(Mmu, EnableAndDisableGoThroughTheCpuSeam) {
    fixture_board board;
    sim::cpu& cpu = board.chip.cpu();
    cpu.sctlr |= hw::sctlr_c | hw::sctlr_i;
    mmu_enable(area);
    EXPECT_TRUE(cpu.mmu_enabled());
    EXPECT_EQ(cpu.ttbr0, area);
    EXPECT_EQ(cpu.ttbcr, 0u);
    EXPECT_EQ(cpu.contextidr, 0u);
    EXPECT_EQ(cpu.dacr, 1u);
    EXPECT_EQ(cpu.count.dcache_clean_invalidate_all, 1u);
    EXPECT_EQ(cpu.count.icache_invalidate_all, 1u);
    EXPECT_EQ(cpu.count.tlb_invalidate_all, 1u);

    ttbr_attributes_set(0x4a);
    EXPECT_EQ(cpu.ttbr0, area | 0x4a);
    EXPECT_EQ(cpu.count.branch_predictor_invalidate_all, 1u);

    mmu_disable();
    EXPECT_FALSE(cpu.mmu_enabled());
    EXPECT_EQ(cpu.sctlr & (hw::sctlr_c | hw::sctlr_i), 0u);
    EXPECT_EQ(cpu.count.dcache_clean_invalidate_all, 2u);
    EXPECT_EQ(cpu.count.tlb_invalidate_all, 3u);

    branch_prediction_enable();
    icache_enable();
    EXPECT_EQ(cpu.sctlr & (hw::sctlr_z | hw::sctlr_i), hw::sctlr_z | hw::sctlr_i);
}

TEST(Mmu, WordMemsetFillsExactlyTheRange) {
    struct fill_case {
        uint32_t offset;
        uint32_t count;
    };
    const fill_case cases[] = {{0, 0}, {0, 64}, {1, 2}, {3, 1}, {2, 71}, {4, 36}, {5, 3}};
    for (const fill_case& c : cases) {
        alignas(4) uint8_t buf[96];
        memset(buf, 0x11, sizeof buf);
        word_memset(buf + c.offset, 0x1a5, c.count);  // only the low byte counts
        for (uint32_t i = 0; i < sizeof buf; ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.count;
            ASSERT_EQ(buf[i], inside ? 0xa5 : 0x11) << c.offset << "+" << c.count << " at " << i;
        }
    }
    alignas(4) uint8_t buf[12];
    memset(buf, 0x11, sizeof buf);
    word_memset_count_first(buf, 8, 0x7e);
    word_memzero(buf + 4, 2);
    const uint8_t want[12] = {0x7e, 0x7e, 0x7e, 0x7e, 0, 0, 0x7e, 0x7e, 0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(memcmp(buf, want, sizeof buf), 0);
}

}  // namespace
