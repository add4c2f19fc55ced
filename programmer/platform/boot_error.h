// The boot error handler: every fatal condition of the programmer ends here. It records the
// error, logs it once, runs the registered callbacks, saves crash information, counts the error
// across resets in shared IMEM and then resets, powers off or enters download mode.
#pragma once

#include <cstdint>

// ---- Error codes: top byte the module, low bits the reason -----------------------------------
inline constexpr uint32_t BOOT_ERR_NULL_PTR = 0x01000001;
inline constexpr uint32_t BOOT_ERR_INVALID_ADDR = 0x01000002;
inline constexpr uint32_t BOOT_ERR_CLOBBER = 0x01000014;
inline constexpr uint32_t BOOT_ERR_AUTH_BUFFER = 0x01000024;
inline constexpr uint32_t BOOT_ERR_MMU_MAP = 0x01000044;
inline constexpr uint32_t BOOT_ERR_HASH_TYPE = 0x01000066;
inline constexpr uint32_t BOOT_ERR_MOD_TIMER = 0x04000000;
inline constexpr uint32_t BOOT_ERR_MOD_PMIC = 0x22000000;
inline constexpr uint32_t BOOT_ERR_MOD_PRNG = 0x24000000;
inline constexpr uint32_t BOOT_ERR_MOD_TSENS = 0x34000000;
inline constexpr uint32_t BOOT_ERR_MOD_SECBOOT = 0x37000000;
inline constexpr uint32_t BOOT_ERR_FATAL_ARG = 114;  // boot_error_fatal: null or zero argument

// Exception codes (the vector stubs and the C library's fatal calls).
inline constexpr uint32_t BOOT_EXC_UNDEF = 1;
inline constexpr uint32_t BOOT_EXC_SWI = 2;
inline constexpr uint32_t BOOT_EXC_PREFETCH_ABORT = 3;
inline constexpr uint32_t BOOT_EXC_DATA_ABORT = 4;
inline constexpr uint32_t BOOT_EXC_RESERVED = 5;
inline constexpr uint32_t BOOT_EXC_IRQ = 6;
inline constexpr uint32_t BOOT_EXC_FIQ = 7;
inline constexpr uint32_t BOOT_EXC_CLIB_FATAL = 8;

inline constexpr const char* BOOT_ERROR_FILE = "boot_error_handler.c";

// ---- Records ---------------------------------------------------------------------------------

struct boot_error_entry {
    uint32_t code;
    uint32_t line;
    const char* file;
};

// Published for later stages through the platform record.
struct boot_error_record {
    boot_error_entry first;
    const char* tag;  // "BOOT" once an error is recorded
    uint32_t count;   // errors so far
    boot_error_entry more[2];
};

using boot_error_callback_fn = void (*)(void* arg);

struct boot_error_callback_node {
    boot_error_callback_fn fn;
    void* arg;
    boot_error_callback_node* next;
};

inline constexpr uint32_t BOOT_ERROR_MAX_NESTING = 3;
inline constexpr uint32_t BOOT_ERROR_MAX_CALLBACKS = 20;
inline constexpr uint32_t BOOT_ERROR_MSG_SIZE = 256;

// The crash register record (37 words at the address the main-control record holds).
struct boot_crash_regs {
    uint32_t r[13];
    uint32_t svc_sp, svc_lr, svc_spsr;
    uint32_t pc;  // address of the dump routine
    uint32_t cpsr;
    uint32_t usr_sp, usr_lr;
    uint32_t irq_sp, irq_lr, irq_spsr;
    uint32_t abt_sp, abt_lr, abt_spsr;
    uint32_t und_sp, und_lr, und_spsr;
    uint32_t fiq_r8_r12[5];
    uint32_t fiq_sp, fiq_lr, fiq_spsr;
};
static_assert(sizeof(boot_crash_regs) == 148);

// Where crash information is saved; part of this board's memory map, so kept configurable.
struct boot_crash_region {
    uint32_t src;
    uint32_t size;
    uint32_t dst;
};
struct boot_crash_config {
    uint32_t area;  // tagged " RRE", version 1
    boot_crash_region regions[2];
};
inline constexpr uint32_t BOOT_CRASH_TAG = 0x20525245;  // " RRE"
inline constexpr uint32_t BOOT_CRASH_VERSION = 1;

// Download-mode entry: low four bits of the boot-misc register, then a warm reset.
inline constexpr uint32_t BOOT_MISC_REG = 0x193d100;

struct boot_error_state {
    boot_error_record record;
    boot_error_callback_node* callbacks;  // newest first
    boot_crash_config crash;
};

inline constexpr boot_error_state boot_error_state_defaults() {
    return boot_error_state{
        {{0, 0, nullptr}, nullptr, 0, {{0, 0, nullptr}, {0, 0, nullptr}}},
        nullptr,
        {0x8f600000, {{0x86700000, 0xe0000, 0x8f600400}, {0x8000000, 0x80000, 0x8f6e0400}}},
    };
}
extern boot_error_state boot_err;

// ---- Interfaces -------------------------------------------------------------------------------

[[noreturn]] void boot_error_handler(const char* file, uint32_t line, uint32_t code);
[[noreturn]] void boot_error_fatal(const char* file, uint32_t line);
void boot_error_install_callback(boot_error_callback_node* node, boot_error_callback_fn fn,
                                 void* arg);

// Raises through the main-control record's hook table, as every caller of the handler does.
[[noreturn]] void boot_raise(const char* file, uint32_t line, uint32_t code);

// Fills the stack canary from the random-number generator; a failed read is fatal.
void boot_stack_guard_init();

// The canary's value before start-up refills it.
inline constexpr uint32_t BOOT_STACK_CANARY_INITIAL = 0xe7c1a5d3;

extern "C" {
// A guarded function found its canary copy changed: stop for ever, without logging.
[[noreturn]] void stack_guard_fail();

// Entries that the exception vector stubs call on the first exception of a mode.
[[noreturn]] void boot_undefined_instruction_c_handler();
[[noreturn]] void boot_swi_c_handler();
[[noreturn]] void boot_prefetch_abort_c_handler();
[[noreturn]] void boot_data_abort_c_handler();
[[noreturn]] void boot_reserved_c_handler();
[[noreturn]] void boot_irq_c_handler();
[[noreturn]] void boot_fiq_c_handler();
// abort, raise and exit of the runtime library.
[[noreturn]] void boot_clib_fatal_c_handler();
}
