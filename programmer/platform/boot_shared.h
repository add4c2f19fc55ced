// Records shared with the boot ROM and with later boot stages.
#pragma once

#include <cstdint>

#include "programmer/platform/boot_error.h"
#include "programmer/platform/boot_log.h"

// ---- Handed over by the boot ROM (first argument of the entry point) ---------------------------

// Boot modes in which a fatal error enters the boot ROM's download mode instead of a reset.
inline constexpr bool boot_mode_is_download(uint32_t mode) {
    return mode == 2 || mode == 4 || mode == 5 || mode == 8;
}

// Value of `pm_init_flag` that tells the programmer the PMIC is already set up.
inline constexpr uint8_t PBL_PM_INIT_DONE = 2;

struct pbl_apps_block {  // 84 bytes
    uint32_t pbl_version;
    uint32_t boot_mode;
    uint32_t boot_media;
    uint8_t pm_init_flag;
    uint8_t reserved0[3];
    uint32_t reserved[9];
    uint32_t timestamps[BOOT_LOG_PBL_STAMPS];  // 19.2 MHz ticks, at byte 52
};
static_assert(sizeof(pbl_apps_block) == 84);

inline constexpr uint32_t PBL_MMU_ENABLED = 1u << 0;

struct pbl_platform_block {  // 120 bytes, in the boot ROM's order
    uint32_t version;
    uint32_t mmu_flags;
    uint32_t page_table_base;
    uint32_t page_table_size;
    uint32_t imem_base;
    uint32_t imem_size;
    uint32_t ddr_base;
    uint32_t ddr_size;
    uint32_t chip_id;
    uint32_t chip_version;
    uint32_t platform_type;
    uint32_t reserved[19];
};
static_assert(sizeof(pbl_platform_block) == 120);

struct pbl_shared_data {
    const pbl_apps_block* apps;
    const pbl_platform_block* platform;
};

// ---- The programmer's copy ---------------------------------------------------------------------

// The platform record: the boot ROM's platform block rearranged, plus what this stage publishes.
struct boot_platform_info {
    // The first 88 bytes travel to later stages inside boot_shared_info.
    uint32_t chip_id;
    uint32_t chip_version;
    uint32_t platform_type;
    uint32_t mmu_enabled;
    uint32_t page_table_base;
    uint32_t page_table_size;
    uint32_t ddr_base;
    uint32_t ddr_size;
    uint32_t imem_base;
    uint32_t imem_size;
    uint32_t pbl_version;
    uint32_t platform_version;
    uint32_t reserved[10];
    boot_error_record* error_record;  // published by the error handler
};
inline constexpr uint32_t BOOT_PLATFORM_DATA_SIZE = 88;

struct boot_shared_copy {
    pbl_apps_block apps;
    boot_platform_info platform;
    uint32_t valid;  // 1 once the boot ROM's data was copied
};

// ---- For later stages --------------------------------------------------------------------------

inline constexpr uint32_t BOOT_SHARED_INFO_MAGIC1 = 0xce473d94;
inline constexpr uint32_t BOOT_SHARED_INFO_MAGIC2 = 0x3cb237ba;
inline constexpr uint32_t BOOT_SHARED_INFO_VERSION = 1;
inline constexpr uint32_t BOOT_IMAGE_BASE = 0x8006000;

struct boot_shared_info {  // 768 bytes
    uint32_t magic1;
    uint32_t magic2;
    uint32_t version;
    uint32_t use_count;
    uint32_t entry;
    uint8_t platform_data[BOOT_PLATFORM_DATA_SIZE];
    uint8_t reserved[768 - 20 - BOOT_PLATFORM_DATA_SIZE];
};
static_assert(sizeof(boot_shared_info) == 768);

// ---- Shared IMEM record at 0x8600000; lives across warm resets ---------------------------------

inline constexpr uint32_t SHARED_IMEM_ADDR = 0x8600000;
inline constexpr uint32_t SHARED_IMEM_MAGIC = 0xc1f8db40;
inline constexpr uint32_t SHARED_IMEM_VERSION = 1;
inline constexpr uint32_t SHARED_IMEM_CLEAR_SIZE = 200;
// While this word holds the cookie, a debugger wants the programmer held before the logger.
inline constexpr uint32_t SHARED_IMEM_DEBUG_COOKIE_ADDR = 0x8600944;
inline constexpr uint32_t SHARED_IMEM_DEBUG_COOKIE = 0x53444247;

struct shared_imem_record {
    uint32_t magic;
    uint32_t version;
    uint32_t reserved[6];
    uint32_t error_count;  // fatal errors in a row, across warm resets
    uint32_t last_error;
};
