#include "programmer/platform/boot_heap.h"

constinit boot_heap_state boot_heap = boot_heap_state_defaults();

void boot_heap_pool_init(uint32_t pool, void* start, uint32_t size) {
    if (pool >= BOOT_HEAP_POOLS || start == nullptr) {
        return;
    }
    const uintptr_t raw = reinterpret_cast<uintptr_t>(start);
    const uintptr_t aligned = (raw + BOOT_HEAP_GRANULE - 1) & ~uintptr_t{BOOT_HEAP_GRANULE - 1};
    const uint32_t lost = static_cast<uint32_t>(aligned - raw);
    const uint32_t usable = size > lost ? (size - lost) & ~(BOOT_HEAP_GRANULE - 1) : 0;
    boot_heap.pools[pool] = {aligned, usable, 0};
    if (pool == 1) {
        boot_heap.current = 1;
    }
}

uint32_t boot_heap_select(uint32_t pool) {
    if (pool >= BOOT_HEAP_POOLS || boot_heap.pools[pool].start == BOOT_HEAP_UNSET) {
        return 1;
    }
    boot_heap.current = pool;
    return 0;
}

void* boot_malloc(uint32_t size) {
    boot_heap_pool& p = boot_heap.pools[boot_heap.current];
    if (size == 0 || p.start == BOOT_HEAP_UNSET) {
        return nullptr;
    }
    const uint64_t granules =
        (static_cast<uint64_t>(size) + BOOT_HEAP_GRANULE - 1) / BOOT_HEAP_GRANULE;
    const uint64_t bytes = granules * BOOT_HEAP_GRANULE;
    if (bytes > p.size - p.used) {
        return nullptr;
    }
    void* out = reinterpret_cast<void*>(p.start + p.used);
    p.used += static_cast<uint32_t>(bytes);
    return out;
}

void boot_free(void* /*p*/) {
    ++boot_heap.frees;
}
