#include "programmer/platform/boot_error.h"

#include <cstdio>

#include "programmer/hw/cpu.h"
#include "programmer/hw/mem.h"
#include "programmer/hw/reg.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/boot_services.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/prng.h"
#include "programmer/platform/reset.h"

constinit boot_error_state boot_err = boot_error_state_defaults();

static_assert(sizeof(boot_crash_regs) == sizeof(hw::cpu_mode_regs));

namespace {

constexpr const char* no_file = "(no file)";
constexpr uint32_t install_null_line = 374;
constexpr uint32_t stack_guard_line = 615;
constexpr uint32_t imem_max_errors = 3;

void dump_registers() {
    if (main_ctl.crash_regs_addr == 0) {
        return;
    }
    hw::cpu_mode_regs regs{};
    hw::cpu_dump_all_modes(&regs);
    __builtin_memcpy(hw::fixed<boot_crash_regs>(main_ctl.crash_regs_addr), &regs, sizeof regs);
}

void record(uint32_t nesting, const char* file, uint32_t line, uint32_t code) {
    boot_error_record& rec = boot_err.record;
    if (nesting == 1) {
        char msg[BOOT_ERROR_MSG_SIZE];
        snprintf(msg, sizeof msg, "Error code %lx at %s Line %lu", static_cast<unsigned long>(code),
                 file, static_cast<unsigned long>(line));
        boot_log_message(msg);
        boot_svc.shared.platform.error_record = &rec;
        rec.tag = "BOOT";
        rec.first = {code, line, file};
    } else {
        rec.more[nesting - 2] = {code, line, file};
    }
    rec.count = nesting;
}

void run_callbacks() {
    uint32_t n = 0;
    for (boot_error_callback_node* node = boot_err.callbacks;
         node != nullptr && n < BOOT_ERROR_MAX_CALLBACKS; node = node->next, ++n) {
        node->fn(node->arg);
    }
}

void save_crash_info() {
    if (main_ctl.crash_regs_addr == 0) {
        return;
    }
    const boot_crash_config& cfg = boot_err.crash;
    hw::write32(cfg.area, BOOT_CRASH_TAG);
    hw::write32(cfg.area + 4, BOOT_CRASH_VERSION);
    for (const boot_crash_region& r : cfg.regions) {
        if (r.size == 0) {
            continue;
        }
        __builtin_memcpy(hw::fixed_region(r.dst, r.size), hw::fixed_region(r.src, r.size), r.size);
        hw::dcache_clean_range(r.dst, r.size);
    }
}

void count_in_imem(uint32_t code) {
    // A record that start-up has not made valid yet is made valid first: counting into its
    // leftover bytes would power the device off on a count that was never kept.
    shared_imem_record* imem = shared_imem_ready();
    if (imem == nullptr) {
        return;
    }
    imem->last_error = code;
    ++imem->error_count;
    if (imem->error_count > imem_max_errors) {
        boot_hw_powerdown();
    }
}

[[noreturn]] void exception(uint32_t line, uint32_t code) {
    boot_raise(BOOT_ERROR_FILE, line, code);
}

}  // namespace

void boot_error_handler(const char* file, uint32_t line, uint32_t code) {
    dump_registers();
    const uint32_t nesting = ++main_ctl.error_nesting;
    if (nesting > BOOT_ERROR_MAX_NESTING) {
        hw::cpu_halt();
    }
    // Callers with no file name still get a readable message and record.
    const char* name = file != nullptr ? file : no_file;
    record(nesting, name, line, code);
    if (nesting == 1) {
        run_callbacks();
    }
    save_crash_info();
    count_in_imem(code);
    if (boot_mode_is_download(boot_get_boot_mode())) {
        boot_dload_enter();
    }
    boot_hw_reset(0);
}

void boot_error_fatal(const char* file, uint32_t line) {
    boot_raise(file, line, BOOT_ERR_FATAL_ARG);
}

void boot_raise(const char* file, uint32_t line, uint32_t code) {
    auto handler = main_ctl.error_hook.error_handler;
    if (handler == nullptr) {
        handler = &boot_error_handler;
    }
    handler(file, line, code);
    hw::cpu_halt();  // the handler never comes back; this keeps [[noreturn]] honest
}

void boot_error_install_callback(boot_error_callback_node* node, boot_error_callback_fn fn,
                                 void* arg) {
    if (node == nullptr || fn == nullptr) {
        boot_raise(BOOT_ERROR_FILE, install_null_line, BOOT_ERR_NULL_PTR);
    }
    node->fn = fn;
    node->arg = arg;
    node->next = boot_err.callbacks;
    boot_err.callbacks = node;
}

// Runs before the canary holds its real value, so it must not check one itself.
__attribute__((no_stack_protector, noinline)) void boot_stack_guard_init() {
    uint32_t value = 0;
    const uint32_t result = prng_get_data(reinterpret_cast<uint8_t*>(&value), sizeof value);
    if (result != 0) {
        boot_raise(BOOT_ERROR_FILE, stack_guard_line, BOOT_ERR_MOD_PRNG | result);
    }
    main_ctl.stack_canary = value;
}

extern "C" {

void stack_guard_fail() {
    hw::cpu_clear_and_hang();
}

void boot_undefined_instruction_c_handler() {
    exception(485, BOOT_EXC_UNDEF);
}
void boot_swi_c_handler() {
    exception(490, BOOT_EXC_SWI);
}
void boot_prefetch_abort_c_handler() {
    exception(497, BOOT_EXC_PREFETCH_ABORT);
}
void boot_data_abort_c_handler() {
    exception(504, BOOT_EXC_DATA_ABORT);
}
void boot_reserved_c_handler() {
    exception(509, BOOT_EXC_RESERVED);
}
void boot_irq_c_handler() {
    exception(514, BOOT_EXC_IRQ);
}
void boot_fiq_c_handler() {
    exception(519, BOOT_EXC_FIQ);
}
void boot_clib_fatal_c_handler() {
    exception(555, BOOT_EXC_CLIB_FATAL);
}
}
