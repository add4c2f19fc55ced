// The heap: a bump allocator over two pools, 32-byte granules. Freeing does nothing: every
// record lives for the whole run.
#pragma once

#include <cstdint>

inline constexpr uint32_t BOOT_HEAP_GRANULE = 32;
inline constexpr uint32_t BOOT_HEAP_POOLS = 2;
inline constexpr uintptr_t BOOT_HEAP_UNSET = ~uintptr_t{0};

struct boot_heap_pool {
    uintptr_t start;  // BOOT_HEAP_UNSET until set up
    uint32_t size;
    uint32_t used;
};

struct boot_heap_state {
    boot_heap_pool pools[BOOT_HEAP_POOLS];
    uint32_t current;
    uint32_t frees;  // counted, never acted on
};
inline constexpr boot_heap_state boot_heap_state_defaults() {
    return {{{BOOT_HEAP_UNSET, 0, 0}, {BOOT_HEAP_UNSET, 0, 0}}, 0, 0};
}
extern boot_heap_state boot_heap;

// Rounds the start up and the size down to the granule. Setting up pool 1 moves allocation to it.
void boot_heap_pool_init(uint32_t pool, void* start, uint32_t size);
// 0 on success, 1 for a pool that is not set up.
uint32_t boot_heap_select(uint32_t pool);
// 32-byte aligned; null for a zero size or an exhausted pool.
void* boot_malloc(uint32_t size);
void boot_free(void* p);
