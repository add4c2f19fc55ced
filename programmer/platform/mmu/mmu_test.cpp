#include "programmer/platform/mmu/mmu.h"

#include <gtest/gtest.h>

#include "programmer/hw/mem.h"
#include "programmer/platform/testing/platform_test_support.h"

namespace {

using platform_test::fixture_board;

constexpr uint32_t area = 0x86300000;  // 1 MB of board memory for the tables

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
