#include "programmer/platform/framework/kiv.h"

#include <cstdio>

#include "programmer/hw/cpu.h"
#include "programmer/hw/mem.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/boot_heap.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/framework/device_ids.h"
#include "programmer/platform/smem/smem.h"
#include "programmer/platform/timer.h"

constinit drv_framework_state drv_fw{};

namespace {

// The image's drivers that attach through the framework take their settings by name only; the
// shipped list's ADC, chip-information and GPIO drivers are not built.
constexpr drv_name_entry image_names[] = {
    {drv_name_hash(DEVICE_NAME_SPMI), DEVICE_NAME_SPMI, DEVICE_ID_SPMI, nullptr, 0},
    {drv_name_hash(DEVICE_NAME_PMIC_COMMON), DEVICE_NAME_PMIC_COMMON, DEVICE_ID_PMIC_COMMON,
     nullptr, 0},
    {drv_name_hash(DEVICE_NAME_PMIC_TARGET), DEVICE_NAME_PMIC_TARGET, DEVICE_ID_PMIC_TARGET,
     nullptr, 0},
};
constexpr drv_tables image_tables = {nullptr, 0, image_names,
                                     sizeof image_names / sizeof image_names[0]};

const drv_tables& tables() {
    return drv_fw.tables != nullptr ? *drv_fw.tables : image_tables;
}

bool same_name(const char* a, const char* b) {
    return __builtin_strcmp(a, b) == 0;
}

void report(const char* text) {
    boot_log_message(text);
}

[[noreturn]] void report_fatal(const char* text) {
    report(text);
    boot_error_fatal(KIV_ENV_FILE, KIV_ENV_FATAL_LINE);
}

kiv_ctx_block* block_at(uint32_t offset) {
    return hw::fixed<kiv_ctx_block>(drv_fw.ctx_area + offset);
}

bool lock_area(const char* who) {
    volatile uint32_t* lock = &block_at(0)->lock;
    for (uint32_t waits = 0; *lock != 0; ++waits) {
        if (waits >= KIVGLBCTXT_LOCK_WAITS) {
            char text[80];
            snprintf(text, sizeof text, "Cannot lock in %s: lock:0x%x", who,
                     static_cast<unsigned>(*lock));
            report(text);
            return false;
        }
        boot_busywait(KIVGLBCTXT_LOCK_WAIT_US);
    }
    *lock = 1;
    return true;
}

void unlock_area() {
    block_at(0)->lock = 0;
}

void set_name(kiv_ctx_block* b, const char* name) {
    uint32_t i = 0;
    for (; i < KIVGLBCTXT_NAME - 1 && name[i] != '\0'; ++i) {
        b->name[i] = name[i];
    }
    for (; i < KIVGLBCTXT_NAME; ++i) {
        b->name[i] = '\0';
    }
}

bool name_is(const kiv_ctx_block* b, const char* name) {
    for (uint32_t i = 0; i < KIVGLBCTXT_NAME - 1; ++i) {
        if (b->name[i] != name[i]) {
            return false;
        }
        if (name[i] == '\0') {
            return true;
        }
    }
    return true;
}

constexpr const char* spinlock_name = "kivspinlock";

}  // namespace

void drv_use_tables(const drv_tables* t) {
    drv_fw.tables = t;
}

drv_device* drv_handle_device(drv_handle h) {
    return reinterpret_cast<drv_device*>(h & ~uintptr_t{DRV_HANDLE_NO_OPEN});
}

drv_handle drv_device_attach(drv_device* dev, bool needs_open) {
    ++dev->device_refs;
    ++dev->client_refs;
    ++dev->driver_refs;
    return reinterpret_cast<drv_handle>(dev) | (needs_open ? 0 : DRV_HANDLE_NO_OPEN);
}

int32_t drv_attach(uint32_t device_id, drv_handle* out) {
    if (out == nullptr) {
        return DRV_ERR;
    }
    *out = 0;
    const drv_tables& t = tables();
    for (uint32_t d = 0; d < t.driver_count; ++d) {
        const drv_driver& drv = t.drivers[d];
        for (uint32_t i = 0; i < drv.id_count; ++i) {
            if (drv.ids[i] != device_id || drv.attach == nullptr) {
                continue;
            }
            drv_handle h = 0;
            const int32_t r = drv.attach(device_id, &h);
            if (r != 0) {
                return r;
            }
            drv_device* dev = drv_handle_device(h);
            if ((h & DRV_HANDLE_NO_OPEN) == 0 && dev->device_refs == 1 &&
                dev->ops->open != nullptr) {
                const int32_t o = dev->ops->open(h);
                if (o != 0) {
                    (void)drv_detach(h);
                    return o;
                }
            }
            *out = h;
            return 0;
        }
    }
    return DRV_ERR_NOT_SERVED;
}

int32_t drv_attach_versioned(const char* /*name*/, uint32_t device_id, uint32_t required,
                             drv_handle* out) {
    drv_handle h = 0;
    const int32_t r = drv_attach(device_id, &h);
    if (r != 0) {
        return r;
    }
    uint32_t info[DRV_INFO_WORDS] = {};
    const drv_interface* ops = drv_handle_device(h)->ops;
    if (ops->info == nullptr || ops->info(h, info) != 0 || (info[1] >> 16) != (required >> 16)) {
        (void)drv_detach(h);
        return DRV_ERR;
    }
    *out = h;
    return 0;
}

int32_t drv_detach(drv_handle h) {
    drv_device* dev = drv_handle_device(h);
    if (dev == nullptr || dev->device_refs == 0) {
        return DRV_ERR;
    }
    if ((h & DRV_HANDLE_NO_OPEN) == 0 && dev->device_refs == 1 && dev->ops->close != nullptr) {
        (void)dev->ops->close(h);
    }
    --dev->device_refs;
    if (dev->client_refs > 0) {
        --dev->client_refs;
    }
    if (dev->driver_refs > 0) {
        --dev->driver_refs;
    }
    if (dev->device_refs == 0 && dev->ops->deinit != nullptr) {
        (void)dev->ops->deinit(h);
    }
    return 0;
}

int32_t drv_props_by_name(const char* name, drv_prop_dir* dir) {
    if (name == nullptr || dir == nullptr) {
        return DRV_ERR;
    }
    const uint32_t hash = drv_name_hash(name);
    const drv_tables& t = tables();
    // A hash picks the candidates; only an equal name is taken, so two names that share a hash
    // never see each other's settings.
    for (uint32_t i = 0; i < t.name_count; ++i) {
        const drv_name_entry& e = t.names[i];
        if (e.hash != hash) {
            continue;
        }
        if (e.alias_count != 0) {
            for (uint32_t a = 0; a < e.alias_count; ++a) {
                if (same_name(e.aliases[a].name, name)) {
                    return drv_props_by_id(e.aliases[a].device_id, dir);
                }
            }
        } else if (same_name(e.name, name)) {
            return drv_props_by_id(e.device_id, dir);
        }
    }
    *dir = {nullptr, 0};
    return DRV_ERR;
}

int32_t KIVGLBCTXT_Init() {
    if (drv_fw.ctx_ready) {
        return 0;
    }
    const uint32_t item = smem_alloc(SMEM_ID_FRAMEWORK, KIVGLBCTXT_ITEM_SIZE);
    if (item == 0) {
        return DRV_ERR;
    }
    uint32_t area = item;
    if (item % KIVGLBCTXT_AREA != 0) {
        const uint32_t skip = KIVGLBCTXT_AREA - item % KIVGLBCTXT_AREA;
        *hw::fixed<uint32_t>(item) = skip;
        area = item + skip;
    }
    drv_fw.ctx_area = area;
    if (!lock_area("KIVGLBCTXT_Init")) {
        drv_fw.ctx_area = 0;
        return DRV_ERR;
    }
    kiv_ctx_block* first = block_at(0);
    if (!name_is(first, spinlock_name)) {
        __builtin_memset(hw::fixed_region(area, KIVGLBCTXT_AREA), 0, KIVGLBCTXT_AREA);
        first->size = sizeof(kiv_ctx_block);
        set_name(first, spinlock_name);
        first->lock = 1;  // still held until the release below
    }
    unlock_area();
    drv_fw.ctx_ready = 1;
    return 0;
}

int32_t KIVGLBCTXT_AllocCtxt(const char* name, uint32_t size, void** block) {
    if (name == nullptr || block == nullptr || KIVGLBCTXT_Init() != 0) {
        return DRV_ERR;
    }
    const uint32_t rounded = static_cast<uint32_t>((uint64_t{size} + 15) & ~uint64_t{15});
    if (!lock_area("KIVGLBCTXT_AllocCtxt")) {
        return DRV_ERR;
    }
    int32_t result = DRV_ERR;
    // The chain is the other processors' too: every size is checked against the area, so a
    // corrupt one ends the walk instead of leading it out.
    uint32_t at = 0;
    while (at + sizeof(uint32_t) <= KIVGLBCTXT_AREA) {
        kiv_ctx_block* b = block_at(at);
        if (b->size == 0) {
            if (rounded != 0 && uint64_t{at} + rounded <= KIVGLBCTXT_AREA) {
                __builtin_memset(hw::fixed_region(drv_fw.ctx_area + at, rounded), 0, rounded);
                b->size = rounded;
                set_name(b, name);
                *block = b;
                result = 0;
            }
            break;
        }
        if (b->size % 4 != 0 || b->size > KIVGLBCTXT_AREA - at) {
            break;
        }
        // The name ends 16 bytes into a block, so even a 16-byte block at the end is named.
        if (at + sizeof(uint32_t) + KIVGLBCTXT_NAME <= KIVGLBCTXT_AREA && name_is(b, name)) {
            *block = b;
            result = 0;
            break;
        }
        at += b->size;
    }
    unlock_area();
    return result;
}

int32_t KIVSYS_Malloc(uint32_t size, void** out) {
    if (size == 0) {
        report_fatal("KIVSYS_Malloc: size cannot be zero");
    }
    void* p = boot_malloc(size);
    if (p == nullptr) {
        report_fatal("KIVSYS_Malloc: OUT OF MEMORY");
    }
    if (out != nullptr) {
        *out = p;
    }
    return 0;
}

void drv_free(void* p) {
    ++drv_fw.frees;
    boot_free(p);
}

int32_t mem_region_alloc(uint32_t flags, const mem_region_addr* addr, uint32_t size,
                         mem_region_desc** out, mem_region_desc* caller) {
    if (size == 0) {
        report("MMU SW Config Error");
        return DRV_ERR;
    }
    if (out == nullptr) {
        return DRV_ERR;
    }
    mem_region_addr a =
        addr != nullptr ? *addr : mem_region_addr{MEM_REGION_NO_ADDR, MEM_REGION_NO_ADDR};
    if ((flags & MEM_REGION_NO_ALLOC) == 0 && a.va == MEM_REGION_NO_ADDR &&
        a.pa == MEM_REGION_NO_ADDR) {
        void* mem = nullptr;
        (void)KIVSYS_Malloc(size, &mem);
        a.va = reinterpret_cast<uintptr_t>(mem);
        a.pa = a.va;
    }
    mem_region_desc* d = caller;
    uint32_t f = (flags | 3u) & ~(1u << 30);
    if (d == nullptr) {
        void* mem = nullptr;
        (void)KIVSYS_Malloc(sizeof(mem_region_desc), &mem);
        d = static_cast<mem_region_desc*>(mem);
        f |= MEM_REGION_FROM_HEAP;
    } else {
        f &= ~MEM_REGION_FROM_HEAP;
    }
    *d = {f, MEM_REGION_KIND, d, size, a.va, a.pa, a.pa, nullptr};
    *out = d;
    return 0;
}

int32_t mem_region_get_info(const mem_region_desc* handle, mem_region_info* info) {
    if (reinterpret_cast<uintptr_t>(handle) < 2 || info == nullptr) {
        return DRV_ERR;
    }
    *info = {handle->va, handle->pa, handle->size, handle->size, handle->flags & 0xffff0};
    return 0;
}

int32_t drv_cache_op(uint32_t op, uint32_t addr, uint32_t length) {
    switch (op) {
        case DRV_CACHE_INVALIDATE:
            hw::dcache_invalidate_range(addr, length);
            return 0;
        case DRV_CACHE_CLEAN:
            hw::dcache_clean_range(addr, length);
            return 0;
        case DRV_CACHE_CLEAN_INVALIDATE:
            hw::dcache_clean_invalidate_range(addr, length);
            return 0;
        default:
            return DRV_ERR;
    }
}

void drv_busywait(uint32_t us) {
    boot_busywait(us);
}

int32_t drv_sync_create(void** object) {
    if (object != nullptr) {
        *object = &drv_fw.sync_objects;
        ++drv_fw.sync_objects;
    }
    return 0;
}

void drv_sync_enter(void*) {}

void drv_sync_leave(void*) {}

int32_t drv_event_wait(void*) {
    return DRV_ERR;
}
