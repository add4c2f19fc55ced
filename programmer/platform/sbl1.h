// Main control: brings the platform up in a fixed order and hands over to the command phase.
#pragma once

#include <cstdint>

#include "programmer/platform/boot_heap.h"
#include "programmer/platform/boot_hooks.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/boot_shared.h"

inline constexpr const char* SBL1_MC_FILE = "sbl1_mc.c";
inline constexpr const char* SBL1_HW_FILE = "sbl1_hw.c";
inline constexpr const char* BOOT_ROLLBACK_FILE = "boot_rollback_version.c";

inline constexpr uint32_t ABORT_CFG_UNMASK_MIN = 2;
inline constexpr uint32_t DACR_ALL_CLIENT = 0x55555555;
inline constexpr uint32_t BOOT_HEAP_POOL0_SIZE = 6144;
inline constexpr uint32_t BOOT_AUTH_TABLE_SIZE = 256;
inline constexpr uint32_t BOOT_HASH_REFUSED = 102;

inline constexpr uint32_t CMD_SCRATCH_ADDR = 0x219000;
inline constexpr uint32_t CMD_SCRATCH_SIZE = 5952;
inline constexpr uint32_t INIT_MSG_SIZE = 256;
inline constexpr uint32_t INIT_FAIL_REPEAT_S = 2;

inline constexpr uint32_t TEMP_CHECK_TRIES = 40;
inline constexpr uint32_t TEMP_CHECK_WAIT_US = 500000;

extern "C" [[noreturn]] void sbl1_main_ctl(const pbl_shared_data* shared_data);
void sbl1_hw_init(const boot_shared_copy* boot_shared);
[[noreturn]] void boot_command_phase(const pbl_shared_data* shared_data);
void boot_init_steps();

// 0, or BOOT_HASH_REFUSED for a type other than SHA-1 and SHA-256.
uint32_t boot_hash_select(uint32_t type);

// The main control's own data: zero when the image is loaded.
struct sbl1_state {
    const pbl_shared_data* command_shared_data;  // kept by the command phase
    char init_msg[INIT_MSG_SIZE];
    boot_log_meta log_meta;
    alignas(4) char log_buffer[BOOT_LOG_RAM_SIZE];
    alignas(BOOT_HEAP_GRANULE) uint8_t heap_pool0[BOOT_HEAP_POOL0_SIZE];
    alignas(4) uint8_t auth_table[BOOT_AUTH_TABLE_SIZE];
    boot_auth_ctx auth_ctx;
};
extern sbl1_state sbl1;
