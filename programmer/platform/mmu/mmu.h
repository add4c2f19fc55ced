// MMU and caches: the processor's cache, TLB and MMU operations (through the CPU-control seam),
// the second-level table pool, the region map start-up applies and a word-wise memory fill.
#pragma once

#include <cstdint>

inline constexpr uint32_t MMU_L1_SIZE = 16 * 1024;
inline constexpr uint32_t MMU_L2_SIZE = 1024;
inline constexpr uint32_t MMU_REGION_END = 0xffffffff;
inline constexpr uint32_t MMU_DACR_DOMAIN0_CLIENT = 1;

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

void dcache_flush_all_icache_invalidate();
void branch_prediction_enable();
void icache_enable();
// Cleans and invalidates the data cache, then turns both caches off.
void dcache_disable();
void mmu_disable();
// Turns the MMU on over the first-level table at `table` (domain 0 client, all others none).
void mmu_enable(uint32_t table);
void ttbr_attributes_set(uint32_t bits);
void barrier(bool with_isb);

// Fills `count` bytes with `value`'s low byte using only aligned word stores, for memory that
// takes no byte access. The two other entries take their arguments in another order, or fill 0.
void word_memset(void* destination, uint32_t value, uint32_t count);
void word_memset_count_first(void* destination, uint32_t count, uint32_t value);
void word_memzero(void* destination, uint32_t count);
