// Page tables: the second-level table pool and the region map start-up applies.
#pragma once

#include <cstdint>

inline constexpr uint32_t MMU_L1_SIZE = 16 * 1024;
inline constexpr uint32_t MMU_L2_SIZE = 1024;
inline constexpr uint32_t MMU_REGION_END = 0xffffffff;

enum mmu_map_type : uint32_t {
    MMU_SECTIONS = 0,
    MMU_SECTIONS_NS = 1,
    MMU_PAGES = 2,
    MMU_PAGES_NS = 3,
};

struct mmu_region {
    uint32_t pa;
    uint32_t va;  // MMU_REGION_END ends a table
    uint32_t size_kb;
    uint32_t type;
    uint32_t access;
    uint32_t mem_type;
    uint32_t xn;
    uint32_t extra;
};

struct mmu_pool_state {
    uint32_t area;    // the first-level table
    uint32_t end;     // end of the area
    uint32_t cursor;  // next free second-level table
    uint32_t free;
};
extern mmu_pool_state mmu_pool;

// The programmer's own region table (physical = virtual), ended by the end mark.
extern const mmu_region mmu_boot_regions[];

void mmu_l2_pool_init(uint32_t area, uint32_t size);
// 1 on success, 0 (nothing written) when the pool has too few tables.
uint32_t mmu_map_regions(uint32_t table, const mmu_region* regions);
