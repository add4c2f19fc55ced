#include "programmer/platform/mmu/mmu.h"

#include "programmer/hw/cpu.h"
#include "programmer/hw/mem.h"

constinit mmu_pool_state mmu_pool{};

const mmu_region mmu_boot_regions[] = {
    {0x08006000, 0x08006000, 320, MMU_PAGES, 0x220, 0x104, 0, 0},
    {0x08056000, 0x08056000, 160, MMU_PAGES, 0x30, 0x104, 1, 0},
    {0x08600000, 0x08600000, 16, MMU_PAGES, 0x30, 0x40, 1, 0},
    {0x80000000, 0x80000000, 2 * 1024 * 1024, MMU_SECTIONS, 0xc00, 0x4, 0x10, 0},
    {0x00224000, 0x00224000, 8, MMU_PAGES, 0x220, 0x40, 0, 0},
    {0x00226000, 0x00226000, 8, MMU_PAGES, 0x30, 0x40, 1, 0},
    {0, MMU_REGION_END, 0, 0, 0, 0, 0, 0},
};

namespace {

constexpr uint32_t l1_entries = MMU_L1_SIZE / 4;
constexpr uint32_t l2_entries = MMU_L2_SIZE / 4;
constexpr uint32_t l1_table_bit = 1u << 0;
constexpr uint32_t l1_ns_bit = 1u << 3;
constexpr uint32_t section_ns_bit = 1u << 19;
constexpr uint32_t identity_page_bits = 0x37;

uint32_t* words(uint32_t addr, uint32_t n) {
    return static_cast<uint32_t*>(hw::fixed_region(addr, n * 4));
}

bool in_pool(uint32_t table) {
    return table >= mmu_pool.area + MMU_L1_SIZE && table < mmu_pool.end;
}

bool is_pages(uint32_t type) {
    return type == MMU_PAGES || type == MMU_PAGES_NS;
}

void skip_used() {
    while (mmu_pool.cursor < mmu_pool.end && words(mmu_pool.cursor, 1)[0] != 0) {
        mmu_pool.cursor += MMU_L2_SIZE;
        --mmu_pool.free;
    }
    if (mmu_pool.cursor >= mmu_pool.end) {
        mmu_pool.free = 0;
    }
}

}  // namespace

void mmu_l2_pool_init(uint32_t area, uint32_t size) {
    mmu_pool = {area, area + size, 0, 0};
    if (size <= MMU_L1_SIZE) {
        hw::tlb_invalidate_all();
        return;
    }
    mmu_pool.free = (size - MMU_L1_SIZE) >> 10;
    mmu_pool.cursor = area + MMU_L1_SIZE;
    skip_used();
    // Tables outside the pool are copied in, so every table the map touches lies in this area.
    uint32_t* l1 = words(area, l1_entries);
    for (uint32_t i = 0; i < l1_entries && mmu_pool.free > 0; ++i) {
        if ((l1[i] & 3) != l1_table_bit) {
            continue;
        }
        const uint32_t table = l1[i] & ~(MMU_L2_SIZE - 1);
        if (in_pool(table)) {
            continue;
        }
        __builtin_memcpy(words(mmu_pool.cursor, l2_entries), words(table, l2_entries), MMU_L2_SIZE);
        l1[i] = mmu_pool.cursor | (l1[i] & (MMU_L2_SIZE - 1));
        mmu_pool.cursor += MMU_L2_SIZE;
        --mmu_pool.free;
        skip_used();
    }
    hw::tlb_invalidate_all();
}

namespace {

// Megabytes [first, last] that a region of `size_kb` from `va` touches.
struct mb_span {
    uint32_t first;
    uint32_t last;
};
mb_span megabytes(const mmu_region& r) {
    const uint32_t pages = (r.size_kb + 3) / 4;
    const uint64_t end = uint64_t{r.va} + uint64_t{pages} * 0x1000 - 1;
    const uint32_t last = end > 0xffffffffu ? 0xfff : static_cast<uint32_t>(end >> 20);
    return {r.va >> 20, last};
}

// The second-level table of megabyte `idx`, taken from the pool (identity-filled) when the
// first-level entry has none yet.
uint32_t* table_for(uint32_t* l1, uint32_t idx, const mmu_region& r) {
    if ((l1[idx] & l1_table_bit) == 0) {
        const uint32_t l2_addr = mmu_pool.cursor;
        uint32_t* l2 = words(l2_addr, l2_entries);
        for (uint32_t i = 0; i < l2_entries; ++i) {
            l2[i] = ((idx << 20) + i * 0x1000) | identity_page_bits;
        }
        l1[idx] = l2_addr | l1_table_bit | r.extra | (r.type == MMU_PAGES_NS ? l1_ns_bit : 0);
        mmu_pool.cursor += MMU_L2_SIZE;
        --mmu_pool.free;
    }
    return words(l1[idx] & ~(MMU_L2_SIZE - 1), l2_entries);
}

}  // namespace

uint32_t mmu_map_regions(uint32_t table, const mmu_region* regions) {
    uint32_t* l1 = words(table, l1_entries);
    // A table for every megabyte that a page region touches and that has none yet.
    uint32_t needed = 0;
    for (const mmu_region* r = regions; r->va != MMU_REGION_END; ++r) {
        if (!is_pages(r->type) || r->size_kb == 0) {
            continue;
        }
        const mb_span span = megabytes(*r);
        for (uint32_t mb = span.first; mb <= span.last; ++mb) {
            if ((l1[mb] & l1_table_bit) == 0) {
                ++needed;
            }
        }
    }
    if (needed > mmu_pool.free) {
        return 0;
    }
    for (const mmu_region* r = regions; r->va != MMU_REGION_END; ++r) {
        const uint32_t bits = r->access | r->mem_type | r->xn | r->extra;
        if (!is_pages(r->type)) {
            uint32_t pa = r->pa & 0xfff00000;
            uint32_t va = r->va & 0xfff00000;
            const uint32_t count = (r->size_kb + 1023) >> 10;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t d = pa | bits | 2;
                if (r->type == MMU_SECTIONS_NS) {
                    d |= section_ns_bit;
                }
                l1[va >> 20] = d;
                pa += 0x100000;
                va += 0x100000;
                if (va == 0) {
                    break;  // the top of the address space
                }
            }
            continue;
        }
        // Each page maps the region's physical base plus its own offset.
        const uint32_t pages = (r->size_kb + 3) / 4;
        for (uint32_t i = 0; i < pages; ++i) {
            const uint32_t va = r->va + i * 0x1000;
            uint32_t* l2 = table_for(l1, va >> 20, *r);
            l2[(va >> 12) & 0xff] = ((r->pa & ~0xfffu) + i * 0x1000) | bits | 2;
            if (va >= 0xfffff000u) {
                break;
            }
        }
    }
    hw::tlb_invalidate_all();
    return 1;
}

// ---- Processor operations
// ------------------------------------------------------------------------

void dcache_flush_all_icache_invalidate() {
    hw::dcache_clean_invalidate_all();
    hw::icache_invalidate_all();
}

void branch_prediction_enable() {
    hw::cpu_write_sctlr(hw::cpu_read_sctlr() | hw::sctlr_z);
    hw::isb();
}

void icache_enable() {
    hw::cpu_write_sctlr(hw::cpu_read_sctlr() | hw::sctlr_i);
    hw::isb();
}

void dcache_disable() {
    hw::dcache_clean_invalidate_all();
    hw::cpu_write_sctlr(hw::cpu_read_sctlr() & ~(hw::sctlr_c | hw::sctlr_i));
    hw::icache_invalidate_all();
}

void mmu_disable() {
    dcache_disable();
    hw::cpu_mmu_disable();
    hw::tlb_invalidate_all();
}

void mmu_enable(uint32_t table) {
    dcache_flush_all_icache_invalidate();
    hw::tlb_invalidate_all();
    hw::cpu_set_ttbcr(0);
    hw::cpu_set_ttbr0(table);
    hw::cpu_set_contextidr(0);
    hw::cpu_write_dacr(MMU_DACR_DOMAIN0_CLIENT);
    hw::cpu_mmu_enable();
}

void ttbr_attributes_set(uint32_t bits) {
    hw::cpu_set_ttbr0(hw::cpu_read_ttbr0() | bits);
    hw::tlb_invalidate_all();
    hw::branch_predictor_invalidate_all();
}

void barrier(bool with_isb) {
    hw::dsb();
    if (with_isb) {
        hw::isb();
    }
}

void word_memset(void* destination, uint32_t value, uint32_t count) {
    const uint32_t fill = (value & 0xff) * 0x01010101u;
    const uintptr_t start = reinterpret_cast<uintptr_t>(destination);
    const uintptr_t end = start + count;
    if (count == 0) {
        return;
    }
    // Only whole, aligned words are ever stored: partial words at either end are read, merged
    // and written back.
    auto merge = [fill](uintptr_t word_addr, uintptr_t from, uintptr_t to) {
        volatile uint32_t* w = reinterpret_cast<volatile uint32_t*>(word_addr);
        uint32_t mask = 0;
        for (uintptr_t a = from; a < to; ++a) {
            mask |= 0xffu << (8 * (a - word_addr));
        }
        *w = (*w & ~mask) | (fill & mask);
    };
    uintptr_t a = start;
    if (a & 3) {
        const uintptr_t word_addr = a & ~uintptr_t{3};
        const uintptr_t to = end < word_addr + 4 ? end : word_addr + 4;
        merge(word_addr, a, to);
        a = to;
    }
    volatile uint32_t* w = reinterpret_cast<volatile uint32_t*>(a);
    while (end - a >= 32) {
        for (int i = 0; i < 8; ++i) {
            w[i] = fill;
        }
        w += 8;
        a += 32;
    }
    while (end - a >= 4) {
        *w++ = fill;
        a += 4;
    }
    if (a < end) {
        merge(a, a, end);
    }
}

void word_memset_count_first(void* destination, uint32_t count, uint32_t value) {
    word_memset(destination, value, count);
}

void word_memzero(void* destination, uint32_t count) {
    word_memset(destination, 0, count);
}
