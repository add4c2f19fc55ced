// The main-control record: the first thing in the image's read-write data (section .main_ctl,
// placed at 0x805c000 by the linker script).
#pragma once

#include <cstddef>
#include <cstdint>

#include "programmer/platform/boot_error.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/boot_shared.h"

struct boot_error_hook_table {
    void (*error_handler)(const char* file, uint32_t line, uint32_t code);  // never returns
    void (*install_callback)(boot_error_callback_node* node, boot_error_callback_fn fn, void* arg);
};

inline constexpr uint32_t BOOT_HASH_SHA1 = 1;
inline constexpr uint32_t BOOT_HASH_SHA256 = 2;

struct boot_hash_type_record {
    uint32_t type;
    uint32_t digest_len;
};

struct main_ctl_record {
    uint32_t start_time_us;
    boot_log_setup log_setup;
    uint32_t crash_regs_addr;  // physical address of boot_crash_regs, 0: none
    uint32_t stack_canary;
    uint32_t error_nesting;
    boot_error_hook_table error_hook;
    boot_hash_type_record hash_type;
    uint32_t shared_imem_addr;  // physical address of the shared IMEM record, 0: none
};

// The image aliases the compiler's stack-guard word to this field.
inline constexpr size_t MAIN_CTL_CANARY_OFFSET = offsetof(main_ctl_record, stack_canary);

inline constexpr uint32_t BOOT_CRASH_REGS_ADDR = 0x86700350;

inline constexpr uint32_t BOOT_HASH_SHA1_LEN = 20;
inline constexpr uint32_t BOOT_HASH_SHA256_LEN = 32;

// Start-of-run values (what the image's loaded data holds).
inline constexpr main_ctl_record main_ctl_defaults() {
    return main_ctl_record{
        0,
        {nullptr, 0, nullptr, nullptr},
        BOOT_CRASH_REGS_ADDR,
        BOOT_STACK_CANARY_INITIAL,
        0,
        {&boot_error_handler, &boot_error_install_callback},
        {0, 0},
        SHARED_IMEM_ADDR,
    };
}

extern main_ctl_record main_ctl;

// The shared IMEM record the main control points at, made valid first (filled with 0xFF, the
// magic and version written, the error count at zero) when its magic is missing; null when
// there is none.
shared_imem_record* shared_imem_ready();
