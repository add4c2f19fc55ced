#include "programmer/platform/smem/smem.h"

#include "programmer/hw/cpu.h"
#include "programmer/hw/mem.h"
#include "programmer/hw/reg.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/smem/smem_regs.h"
#include "programmer/platform/timer.h"

constinit smem_state smem_drv{};

// Item 4 follows item 5, which is what puts it at offset 8400.
constexpr smem_fixed_item smem_fixed_items[] = {
    {0, 64},
    {1, sizeof(smem_heap_info)},
    {2, (SMEM_TABLE_END) * sizeof(smem_alloc_entry)},
    {3, SMEM_VERSION_SIZE},
    {5, 224},
    {4, SMEM_ITEM_SPECIAL_SIZE},
    {6, 64},
    {7, 64},
    {8, 64},
    {SMEM_TABLE_END, 0},
};

namespace {

constexpr uint32_t mutex_polls = 1000;  // 1 us apart

// The fixed item's offset and size from the layout table; false when the id is not in it.
bool fixed_layout(uint32_t id, uint32_t* offset, uint32_t* size) {
    uint32_t at = 0;
    for (const smem_fixed_item* i = smem_fixed_items; i->id != SMEM_TABLE_END; ++i) {
        if (i->id == id) {
            *offset = at;
            *size = i->size;
            return true;
        }
        at += i->size;
    }
    return false;
}

// [offset, offset + size) inside the region, in 64 bits so no sum wraps.
bool inside(uint32_t offset, uint32_t size, uint32_t limit) {
    return uint64_t{offset} + size <= limit;
}

void fixed_or_fatal(uint32_t id, uint32_t* offset, uint32_t* size, uint32_t line) {
    if (!fixed_layout(id, offset, size) || !inside(*offset, *size, smem_drv.size)) {
        boot_error_fatal(SMEM_FILE, line);
    }
}

uint32_t heap_info_addr() {
    uint32_t off = 0;
    uint32_t size = 0;
    fixed_or_fatal(SMEM_ITEM_HEAP_INFO, &off, &size, 536);
    return smem_drv.base + off;
}

smem_heap_info* heap_info() {
    return hw::fixed<smem_heap_info>(heap_info_addr());
}

uint32_t entry_addr(uint32_t id) {
    return smem_drv.table + id * static_cast<uint32_t>(sizeof(smem_alloc_entry));
}

smem_alloc_entry* entry(uint32_t id) {
    return hw::fixed<smem_alloc_entry>(entry_addr(id));
}

void find_region() {
    smem_drv.base = SMEM_DEFAULT_BASE;
    smem_drv.size = SMEM_DEFAULT_SIZE;
    const uint32_t ptr = hw::read32(SMEM_INFO_PTR_LO);
    if (ptr == 0 || hw::read32(SMEM_INFO_PTR_HI) != 0 || !hw::is_memory(ptr, 12)) {
        return;
    }
    const uint32_t* info = static_cast<const uint32_t*>(hw::fixed_region(ptr, 12));
    if (info[0] == SMEM_INFO_MAGIC && info[1] != 0 && hw::is_memory(info[2], info[1])) {
        smem_drv.size = info[1];
        smem_drv.base = info[2];
    }
}

}  // namespace

bool smem_lock(uint32_t lock) {
    const uint32_t reg = SMEM_MUTEX_BASE + lock * SMEM_MUTEX_STRIDE;
    for (uint32_t i = 0; i < mutex_polls; ++i) {
        hw::write32(reg, SMEM_MUTEX_PROC_ID);
        if (hw::read32(reg) == SMEM_MUTEX_PROC_ID) {
            return true;
        }
        boot_busywait(1);
    }
    return false;
}

void smem_unlock(uint32_t lock) {
    hw::write32(SMEM_MUTEX_BASE + lock * SMEM_MUTEX_STRIDE, 0);
}

void smem_init() {
    if (smem_drv.state == SMEM_STATE_READY) {
        return;
    }
    find_region();
    uint32_t off = 0;
    uint32_t size = 0;
    fixed_or_fatal(SMEM_ITEM_ALLOC_TABLE, &off, &size, 536);
    smem_drv.table = smem_drv.base + off;
    fixed_or_fatal(8, &off, &size, 536);
    smem_drv.item8 = smem_drv.base + off;
    const smem_heap_info* heap = heap_info();
    if (heap->initialized != 1) {
        boot_error_fatal(SMEM_FILE, 662);
    }
    fixed_or_fatal(7, &off, &size, 536);
    smem_drv.item7 = smem_drv.base + off;
    smem_drv.state = SMEM_STATE_READY;

    if (!fixed_layout(SMEM_ITEM_VERSION, &off, &size) || size != SMEM_VERSION_SIZE ||
        !inside(off, size, smem_drv.size)) {
        boot_error_fatal(SMEM_FILE, 1111);
    }
    uint32_t* version = static_cast<uint32_t*>(hw::fixed_region(smem_drv.base + off, size));
    version[SMEM_VERSION_WORD] |= SMEM_VERSION_BITS;
    // Every processor that has set its version word must speak the same major version.
    for (uint32_t i = 0; i < SMEM_VERSION_SIZE / 4; ++i) {
        if (version[i] != 0 && (version[i] & 0xffff0000) != (SMEM_VERSION_BITS & 0xffff0000)) {
            boot_error_fatal(SMEM_FILE, 707);
        }
    }
    hw::dcache_clean_range(smem_drv.base + off, size);

    if (SMEM_PARTITION_START != 0 && SMEM_PARTITION_SIZE != 0 && (SMEM_PARTITION_START & 3) == 0 &&
        inside(SMEM_PARTITION_START, SMEM_PARTITION_SIZE, smem_drv.size)) {
        smem_drv.partition = {smem_drv.base + SMEM_PARTITION_START, SMEM_PARTITION_SIZE, 0,
                              SMEM_PARTITION_SIZE};
    }
}

uint32_t smem_get_addr(uint32_t id, uint32_t size) {
    if (smem_drv.state != SMEM_STATE_READY) {
        smem_init();
    }
    uint32_t off = 0;
    uint32_t item_size = 0;
    if (!fixed_layout(id, &off, &item_size) || item_size != size ||
        !inside(off, item_size, smem_drv.size)) {
        return 0;
    }
    return smem_drv.base + off;
}

uint32_t smem_alloc_dynamic(uint32_t id, uint32_t size, bool partition) {
    if (id <= SMEM_FIXED_MAX) {
        boot_error_fatal(SMEM_FILE, 351);
    }
    if (id > SMEM_DYNAMIC_MAX) {
        boot_error_fatal(SMEM_FILE, 365);
    }
    if (smem_drv.state != SMEM_STATE_READY) {
        smem_init();
    }
    if (partition && smem_drv.partition.size == 0) {
        return 0;
    }
    if (!smem_lock(SMEM_LOCK)) {
        return 0;
    }
    // In 64 bits: a size near 4 GiB must not round to 0 and pass the heap's check.
    const uint64_t rounded = (uint64_t{size} + 7) & ~uint64_t{7};
    smem_alloc_entry* e = entry(id);
    smem_heap_info* heap = heap_info();
    uint32_t addr = 0;
    if (e->allocated == 1) {
        if (e->size != rounded) {
            smem_unlock(SMEM_LOCK);
            boot_error_fatal(SMEM_FILE, 401);
        }
        // Another processor wrote this entry: follow it only inside its area.
        const bool in_part = e->partition >= 4;
        const uint32_t limit = in_part ? smem_drv.partition.size : smem_drv.size;
        if (inside(e->offset, e->size, limit)) {
            addr = (in_part ? smem_drv.partition.start : smem_drv.base) + e->offset;
        }
        smem_unlock(SMEM_LOCK);
        return addr;
    }
    if (partition) {
        auto& p = smem_drv.partition;
        if (p.remaining < rounded) {
            smem_unlock(SMEM_LOCK);
            boot_error_fatal(SMEM_FILE, 462);
        }
        const uint32_t taken = static_cast<uint32_t>(rounded);  // at most the remaining bytes
        *e = {1, p.total, taken, 4};
        addr = p.start + p.total;
        p.total += taken;
        p.remaining -= taken;
    } else {
        // The heap information comes from the other processors: a free range that leaves the
        // region gives nothing rather than memory that is not ours.
        if (!inside(heap->free_offset, heap->remaining, smem_drv.size)) {
            smem_unlock(SMEM_LOCK);
            return 0;
        }
        if (heap->remaining < rounded) {
            smem_unlock(SMEM_LOCK);
            boot_error_fatal(SMEM_FILE, 462);
        }
        const uint32_t taken = static_cast<uint32_t>(rounded);  // at most the remaining bytes
        *e = {1, heap->free_offset, taken, 0};
        addr = smem_drv.base + heap->free_offset;
        heap->free_offset += taken;
        heap->remaining -= taken;
        hw::dcache_clean_range(heap_info_addr(), sizeof(smem_heap_info));
    }
    // The other processors read the table entry from memory too.
    hw::dcache_clean_range(entry_addr(id), sizeof(smem_alloc_entry));
    smem_unlock(SMEM_LOCK);
    return addr;
}

uint32_t smem_alloc(uint32_t id, uint32_t size) {
    if (smem_drv.state == SMEM_STATE_UNUSABLE) {
        return 0;
    }
    if (id <= SMEM_FIXED_MAX) {
        return smem_get_addr(id, size);
    }
    return smem_alloc_dynamic(id, size, false);
}
