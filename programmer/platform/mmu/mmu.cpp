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

uint32_t mmu_map_regions(uint32_t table, const mmu_region* regions) {
    uint32_t* l1 = words(table, l1_entries);
    uint32_t needed = 0;
    for (const mmu_region* r = regions; r->va != MMU_REGION_END; ++r) {
        if (is_pages(r->type) && (l1[r->va >> 20] & l1_table_bit) == 0) {
            ++needed;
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
            }
            continue;
        }
        const uint32_t idx = r->va >> 20;
        const uint32_t mb = r->va & 0xfff00000;
        uint32_t l2_addr;
        if (l1[idx] & l1_table_bit) {
            l2_addr = l1[idx] & ~(MMU_L2_SIZE - 1);
        } else {
            l2_addr = mmu_pool.cursor;
            uint32_t* l2 = words(l2_addr, l2_entries);
            for (uint32_t i = 0; i < l2_entries; ++i) {
                l2[i] = (mb + i * 0x1000) | identity_page_bits;
            }
            l1[idx] = l2_addr | l1_table_bit | r->extra | (r->type == MMU_PAGES_NS ? l1_ns_bit : 0);
            mmu_pool.cursor += MMU_L2_SIZE;
            --mmu_pool.free;
        }
        uint32_t* l2 = words(l2_addr, l2_entries);
        const uint32_t pa_mb = r->pa & 0xfff00000;
        const uint32_t first = (r->va >> 12) & 0xff;
        const uint32_t pages = (r->size_kb + 3) / 4;
        for (uint32_t i = first; i < first + pages && i < l2_entries; ++i) {
            l2[i] = (pa_mb + i * 0x1000) | bits | 2;
        }
    }
    hw::tlb_invalidate_all();
    return 1;
}
