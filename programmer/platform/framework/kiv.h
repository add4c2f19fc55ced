// The driver framework: the static driver list and the device ids each driver serves, attach and
// detach of device handles with an interface-version check, the property lookups by name, the
// named-context area in shared memory, the heap front end, memory-region descriptors and cache
// maintenance by address range.
#pragma once

#include <cstdint>

#include "programmer/platform/framework/props.h"

inline constexpr int32_t DRV_ERR = -1;
inline constexpr int32_t DRV_ERR_NOT_SERVED = static_cast<int32_t>(0x80000006);
inline constexpr uint32_t DRV_INFO_WORDS = 10;
inline constexpr uint32_t DRV_HANDLE_NO_OPEN = 1;  // bit 0 of a handle

using drv_handle = uintptr_t;

// A driver's operations in the order of its interface table: attach-time open, close, info,
// then its own; detach and de-initialise are the framework's calls into the driver.
struct drv_interface {
    int32_t (*open)(drv_handle h);
    int32_t (*close)(drv_handle h);
    int32_t (*info)(drv_handle h, uint32_t info[DRV_INFO_WORDS]);  // word 1: interface version
    int32_t (*deinit)(drv_handle h);
};

struct drv_device {
    const drv_interface* ops;
    uint32_t device_refs;  // attaches of the device
    uint32_t client_refs;
    uint32_t driver_refs;
};

struct drv_driver {
    int32_t (*attach)(uint32_t device_id, drv_handle* out);  // the device's handle, counted
    uint32_t id_count;
    const uint32_t* ids;
};

struct drv_name_entry {
    uint32_t hash;  // djb2 of the name
    const char* name;
    uint32_t device_id;
    const drv_name_entry* aliases;
    uint32_t alias_count;
};

struct drv_tables {
    const drv_driver* drivers;
    uint32_t driver_count;
    const drv_name_entry* names;
    uint32_t name_count;
};

// The lists the framework uses: the image's own unless a test gives others (null: the image's).
void drv_use_tables(const drv_tables* tables);

constexpr uint32_t drv_name_hash(const char* s) {
    uint32_t h = 5381;
    for (; *s != '\0'; ++s) {
        h = h * 33 + static_cast<uint8_t>(*s);
    }
    return h;
}

// The device object a handle points at.
drv_device* drv_handle_device(drv_handle h);
// What a driver's attach calls: counts one more attach of `dev` and gives its handle.
drv_handle drv_device_attach(drv_device* dev, bool needs_open);

int32_t drv_attach(uint32_t device_id, drv_handle* out);
int32_t drv_attach_versioned(const char* name, uint32_t device_id, uint32_t required,
                             drv_handle* out);
int32_t drv_detach(drv_handle h);

// ---- Global context: named blocks in shared-memory item 404 ---------------------------------
inline constexpr uint32_t KIVGLBCTXT_AREA = 4096;
inline constexpr uint32_t KIVGLBCTXT_ITEM_SIZE = 8192;
inline constexpr uint32_t KIVGLBCTXT_NAME = 12;
inline constexpr uint32_t KIVGLBCTXT_LOCK_WAITS = 500;
inline constexpr uint32_t KIVGLBCTXT_LOCK_WAIT_US = 1000;

struct kiv_ctx_block {
    uint32_t size;
    char name[KIVGLBCTXT_NAME];
    uint32_t reserved[3];
    uint32_t lock;
};
static_assert(sizeof(kiv_ctx_block) == 32);

int32_t KIVGLBCTXT_Init();
int32_t KIVGLBCTXT_AllocCtxt(const char* name, uint32_t size, void** block);

// ---- Heap and memory regions ---------------------------------------------------------------
inline constexpr const char* KIV_ENV_FILE = "KIVModEnv";
inline constexpr uint32_t KIV_ENV_FATAL_LINE = 615;

int32_t KIVSYS_Malloc(uint32_t size, void** out);
void drv_free(void* p);

inline constexpr uint32_t MEM_REGION_KIND = 0xb000000d;
inline constexpr uint32_t MEM_REGION_FROM_HEAP = 1u << 31;
inline constexpr uint32_t MEM_REGION_NO_ALLOC = 1u << 22;
inline constexpr uintptr_t MEM_REGION_NO_ADDR = ~uintptr_t{0};

struct mem_region_desc {
    uint32_t flags;
    uint32_t kind;
    mem_region_desc* self;
    uint32_t size;
    uintptr_t va;
    uintptr_t pa;
    uintptr_t pa_again;
    void* owner;
};

struct mem_region_addr {
    uintptr_t va;
    uintptr_t pa;
};

struct mem_region_info {
    uintptr_t va;
    uintptr_t pa;
    uint32_t size;
    uint32_t size_again;
    uint32_t flags;
};

int32_t mem_region_alloc(uint32_t flags, const mem_region_addr* addr, uint32_t size,
                         mem_region_desc** out, mem_region_desc* caller);
int32_t mem_region_get_info(const mem_region_desc* handle, mem_region_info* info);

inline constexpr uint32_t DRV_CACHE_INVALIDATE = 1;
inline constexpr uint32_t DRV_CACHE_CLEAN = 2;
inline constexpr uint32_t DRV_CACHE_CLEAN_INVALIDATE = 3;
int32_t drv_cache_op(uint32_t op, uint32_t addr, uint32_t length);
void drv_busywait(uint32_t us);

// Synchronisation and events: the programmer runs one thread without interrupts.
int32_t drv_sync_create(void** object);
void drv_sync_enter(void* object);
void drv_sync_leave(void* object);
int32_t drv_event_wait(void* event);

struct drv_framework_state {
    const drv_tables* tables;
    uint32_t ctx_ready;
    uint32_t ctx_area;  // physical address of the 4096-byte area
    uint32_t frees;
    uint32_t sync_objects;
};
extern drv_framework_state drv_fw;
