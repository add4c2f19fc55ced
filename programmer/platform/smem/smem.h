// Shared memory: the DDR region the boot stages and the chip's other processors share. Fixed
// items are found by id; dynamic items are allocated once and then found again. Everything read
// from the region (offsets, sizes, the heap information) is checked against it before use.
#pragma once

#include <cstdint>

inline constexpr const char* SMEM_FILE = "smem";
inline constexpr uint32_t SMEM_FIXED_MAX = 8;
inline constexpr uint32_t SMEM_DYNAMIC_MAX = 497;
inline constexpr uint32_t SMEM_TABLE_END = 498;
inline constexpr uint32_t SMEM_ITEM_HEAP_INFO = 1;
inline constexpr uint32_t SMEM_ITEM_ALLOC_TABLE = 2;
inline constexpr uint32_t SMEM_ITEM_VERSION = 3;
inline constexpr uint32_t SMEM_ITEM_SPECIAL = 4;
inline constexpr uint32_t SMEM_ITEM_SPECIAL_SIZE = 8;
inline constexpr uint32_t SMEM_ITEM_SPECIAL_OFFSET = 8400;
inline constexpr uint32_t SMEM_VERSION_SIZE = 128;
inline constexpr uint32_t SMEM_VERSION_WORD = 7;
inline constexpr uint32_t SMEM_VERSION_BITS = 0xb0000;
inline constexpr uint32_t SMEM_LOCK = 3;
inline constexpr uint32_t SMEM_PARTITION_START = 0x60000;
inline constexpr uint32_t SMEM_PARTITION_SIZE = 0x4000;

inline constexpr uint32_t SMEM_STATE_UNUSABLE = 1;
inline constexpr uint32_t SMEM_STATE_READY = 3;

// Item ids the programmer uses.
inline constexpr uint32_t SMEM_ID_AUTH_TABLE = 80;
inline constexpr uint32_t SMEM_ID_CHIP_INFO = 137;
inline constexpr uint32_t SMEM_ID_FRAMEWORK = 404;

struct smem_heap_info {
    uint32_t initialized;  // 1: ready
    uint32_t free_offset;
    uint32_t remaining;
    uint32_t reserved;
};

struct smem_alloc_entry {
    uint32_t allocated;  // 1
    uint32_t offset;
    uint32_t size;
    uint32_t partition;  // below 4: the main region; else the secondary partition
};

struct smem_fixed_item {
    uint16_t id;
    uint32_t size;
};
// The compiled-in layout of the fixed items, ended by id 498.
extern const smem_fixed_item smem_fixed_items[];

struct smem_state {
    uint32_t state;  // 0 before initialisation
    uint32_t base;
    uint32_t size;
    uint32_t table;  // physical address of the allocation table
    uint32_t item8;
    uint32_t item7;
    struct {
        uint32_t start;
        uint32_t size;
        uint32_t total;
        uint32_t remaining;
    } partition;
};
extern smem_state smem_drv;

void smem_init();
// Address of item `id`, or 0: 0 when shared memory is unusable or the item cannot be had.
uint32_t smem_alloc(uint32_t id, uint32_t size);
// A fixed item's address, or 0 when it is not in the layout or its size differs.
uint32_t smem_get_addr(uint32_t id, uint32_t size);
// A dynamic item in the secondary partition (or the main region).
uint32_t smem_alloc_dynamic(uint32_t id, uint32_t size, bool partition);

// The hardware mutex: true once taken (bounded wait), false when another processor keeps it.
bool smem_lock(uint32_t lock);
void smem_unlock(uint32_t lock);
