// Runs on the emulated board as the image would run on the chip, through the real entry code,
// vectors and runtime, and reports what it finds through semihosting. It stands in for the
// platform: its own main control and error entries.
#include <cstddef>
#include <cstdint>

#include "programmer/arm/rt_format.h"
#include "programmer/arm/selftest/semihosting.h"
#include "programmer/hw/cpu.h"
#include "programmer/platform/mmu/mmu.h"

extern "C" {
void boot_entry();
void boot_vectors();
[[noreturn]] void sbl1_main_ctl(void* shared_data);
[[noreturn]] void boot_undefined_instruction_c_handler();
[[noreturn]] void boot_swi_c_handler();
[[noreturn]] void boot_prefetch_abort_c_handler();
[[noreturn]] void boot_data_abort_c_handler();
[[noreturn]] void boot_reserved_c_handler();
[[noreturn]] void boot_irq_c_handler();
[[noreturn]] void boot_fiq_c_handler();
[[noreturn]] void boot_clib_fatal_c_handler();
[[noreturn]] void stack_guard_fail();
[[noreturn]] void selftest_observer();
void* memset(void*, int, size_t);
void* memmove(void*, const void*, size_t);
extern uint32_t __stack_chk_guard;
}

namespace {

using selftest::write0;

// Survive the restart: loaded once, never cleared by start-up (zero-valued, so kept out of .bss
// by name).
#define SURVIVES_RESTART __attribute__((section(".data.survives_restart")))
SURVIVES_RESTART volatile uint32_t boot_count = 0;
SURVIVES_RESTART volatile uint32_t failures = 0;
SURVIVES_RESTART volatile uint32_t checks = 0;
// Core 0 arms the observer on core 1 just before it provokes a nested abort.
SURVIVES_RESTART volatile uint32_t observer_armed = 0;
SURVIVES_RESTART volatile uint32_t data_abort_entries = 0;
SURVIVES_RESTART volatile uint32_t undefined_entries = 0;
// Run with the argument "nested-undefined": the nested exception is a second undefined
// instruction instead of a second data abort (each run can watch one endless stop).
SURVIVES_RESTART volatile bool nested_undefined_run = false;
volatile uint32_t data_word = 0x600dda7a;
char data_text[] = "initialised";
// Start-up must clear this on every boot.
volatile uint32_t bss_words[8];

__attribute__((noinline)) void check(bool ok, const char* what) {
    checks = checks + 1;
    if (!ok) {
        failures = failures + 1;
    }
    char line[160];
    rt_snprintf(line, sizeof line, "%s: %s\n", ok ? "ok" : "FAIL", what);
    write0(line);
}

void report_value(const char* name, uint32_t value) {
    char line[80];
    rt_snprintf(line, sizeof line, "  %s = 0x%08lx\n", name, static_cast<unsigned long>(value));
    write0(line);
}

uint32_t word_at(uint32_t addr) {
    return *reinterpret_cast<volatile uint32_t*>(addr);
}

uint32_t branch_target(uint32_t addr) {
    const uint32_t insn = word_at(addr);
    const int32_t offset = static_cast<int32_t>(insn << 8) >> 6;  // imm24 * 4, sign-extended
    return addr + 8 + static_cast<uint32_t>(offset);
}

bool is_branch(uint32_t insn) {
    return (insn & 0xff000000) == 0xea000000;
}

uint32_t addr_of(void (*fn)()) {
    return reinterpret_cast<uint32_t>(fn);
}

void check_layout() {
    uint32_t vbar;
    asm volatile("mrc p15, 0, %0, c12, c0, 0" : "=r"(vbar));
    report_value("VBAR", vbar);
    check(vbar == 0x8006000, "VBAR holds 0x8006000");
    check(addr_of(boot_vectors) == 0x8006000, "the vector table is linked at 0x8006000");

    // Reset: ldr pc, [pc, #imm] to a literal holding the entry point.
    const uint32_t reset = word_at(0x8006000);
    check((reset & 0xfffff000) == 0xe59ff000 &&
              word_at(0x8006008 + (reset & 0xfff)) == addr_of(boot_entry),
          "reset vector jumps through a literal to boot_entry");
    bool all_branches = true;
    for (uint32_t v = 1; v < 8; ++v) {
        all_branches = all_branches && is_branch(word_at(0x8006000 + 4 * v));
    }
    check(all_branches, "vectors 1-7 are ARM branches");
    check(branch_target(0x8006008) == addr_of(boot_swi_c_handler) &&
              branch_target(0x8006014) == addr_of(boot_reserved_c_handler) &&
              branch_target(0x8006018) == addr_of(boot_irq_c_handler) &&
              branch_target(0x800601c) == addr_of(boot_fiq_c_handler),
          "supervisor call, reserved, IRQ and FIQ go to their error entries");

    hw::cpu_mode_regs m;
    hw::cpu_dump_all_modes(&m);
    report_value("cpsr", m.cpsr);
    report_value("svc sp", m.svc_sp);
    check((m.cpsr & 0x1f) == 0x13, "main control runs in supervisor mode");
    check((m.cpsr & 0xc0) == 0xc0, "IRQ and FIQ are masked");
    check(m.svc_sp > 0x8056000 && m.svc_sp <= 0x8058000, "supervisor stack below 0x8058000");
    check(m.irq_sp == 0x8058000, "IRQ stack pointer at 0x8058000");
    check(m.fiq_sp == 0x8058000, "FIQ stack pointer at 0x8058000");
    check(m.und_sp == 0x805a000, "undefined-mode stack pointer at 0x805a000");
    check(m.abt_sp == 0x805c000, "abort-mode stack pointer at 0x805c000");

    check(data_word == 0x600dda7a && data_text[0] == 'i' && data_text[10] == 'd',
          ".data holds its initial values");
    const auto data_addr = reinterpret_cast<uint32_t>(&data_word);
    const auto bss_addr = reinterpret_cast<uint32_t>(&bss_words[0]);
    check(
        data_addr >= 0x805c000 && bss_addr > data_addr && bss_addr + sizeof bss_words <= 0x807e000,
        ".data and .bss lie in the read-write region");
}

bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The runtime as this core runs it: 64-bit arguments travel 8-byte aligned through the variable
// argument list, and their division comes from the compiler's support library.
void check_runtime() {
    char line[96];
    const int n = rt_snprintf(line, sizeof line, "%d|%08lx|%llu|%llx|%-4s|%5.2s|%c", -42,
                              static_cast<unsigned long>(0xbeef), 18446744073709551615ull,
                              0x123456789abcdefull, "ab", "xyz", 'q');
    check(n == 62 && same(line, "-42|0000beef|18446744073709551615|123456789abcdef|ab  |   xy|q"),
          "the formatter's output on the core matches the C library's");
    char small[6];
    check(rt_snprintf(small, sizeof small, "%s", "truncated") == 9 && same(small, "trunc"),
          "the formatter stops at the buffer's end");
    char buf[16] = "0123456789";
    memmove(buf + 2, buf, 8);
    check(same(buf, "0101234567"), "memmove copies overlapping ranges backwards");
}

// The boot ROM stand-in's translation table and the pool after it, in RAM past the image.
constexpr uint32_t mmu_table = 0x09000000;
constexpr uint32_t mmu_area = MMU_L1_SIZE + 8 * MMU_L2_SIZE;
constexpr uint32_t board_peripherals_mb = 0x3f0;  // the board's registers from 0x3f000000

volatile uint32_t* at(uint32_t addr) {
    return reinterpret_cast<volatile uint32_t*>(addr);
}

void check_word_memset() {
    alignas(4) static uint8_t buf[80];
    bool ok = true;
    const uint32_t offsets[] = {0, 1, 3, 5};
    const uint32_t counts[] = {0, 2, 7, 41, 64};
    for (uint32_t off : offsets) {
        for (uint32_t n : counts) {
            word_memset(buf, 0x11, sizeof buf);
            word_memset(buf + off, 0x1c7, n);
            for (uint32_t i = 0; i < sizeof buf; ++i) {
                const bool inside = i >= off && i < off + n;
                ok = ok && buf[i] == (inside ? 0xc7 : 0x11);
            }
        }
    }
    word_memset(buf, 0x11, sizeof buf);
    word_memzero(buf, 6);
    word_memset_count_first(buf + 8, 3, 0x42);
    ok =
        ok && buf[5] == 0 && buf[6] == 0x11 && buf[8] == 0x42 && buf[10] == 0x42 && buf[11] == 0x11;
    check(ok, "word_memset fills exactly its range, unaligned ends included");
}

void check_mmu() {
    check_word_memset();
    // The boot ROM stand-in: identity sections, RAM cacheable, the board's registers device.
    auto* l1 = reinterpret_cast<uint32_t*>(mmu_table);
    word_memzero(l1, mmu_area);
    for (uint32_t mb = 0; mb < 4096; ++mb) {
        l1[mb] = (mb << 20) | (mb < board_peripherals_mb ? 0xc0eu : 0xc16u);
    }
    const uint32_t code = *at(0x8006000);
    const uint32_t data_addr = reinterpret_cast<uint32_t>(&data_word);
    mmu_enable(mmu_table);
    check(hw::cpu_mmu_enabled() && hw::cpu_read_ttbr0() == mmu_table,
          "the boot ROM stand-in turned the MMU on over its table");

    // The programmer's step: the pool after the table, its regions mapped into it.
    mmu_l2_pool_init(mmu_table, mmu_area);
    check(mmu_pool.free == 8, "the pool holds the area's eight second-level tables");
    check(mmu_map_regions(mmu_table, mmu_boot_regions) == 1, "the region table maps");
    const uint32_t code_table = l1[0x080] & ~0x3ffu;
    check((l1[0x080] & 3) == 1 && code_table >= mmu_table + MMU_L1_SIZE &&
              code_table < mmu_table + mmu_area,
          "the image's megabyte now has a second-level table from the pool");
    check(*at(0x8006000) == code && *at(data_addr) == 0x600dda7a && data_text[0] == 'i',
          "code and data read back through the new page mappings");

    // A mapping whose physical pages lie elsewhere than its virtual ones.
    *at(0x09103000) = 0x5a5aa5a5;
    *at(0x09104000) = 0x12344321;
    const mmu_region moved[] = {{0x09103000, 0x09205000, 8, MMU_PAGES, 0x30, 0x4, 1, 0},
                                {0, MMU_REGION_END, 0, 0, 0, 0, 0, 0}};
    check(mmu_map_regions(mmu_table, moved) == 1 && *at(0x09205000) == 0x5a5aa5a5 &&
              *at(0x09206000) == 0x12344321,
          "pages map their region's physical base plus their offset");

    // A page region that crosses a megabyte: each megabyte's table carries its own pages.
    *at(0x09301000) = 0x0badcafe;
    *at(0x09302000) = 0x600df00d;
    const mmu_region across[] = {{0x09301000, 0x094ff000, 8, MMU_PAGES, 0x30, 0x4, 1, 0},
                                 {0, MMU_REGION_END, 0, 0, 0, 0, 0, 0}};
    check(mmu_map_regions(mmu_table, across) == 1 && *at(0x094ff000) == 0x0badcafe &&
              *at(0x09500000) == 0x600df00d,
          "a page region across a megabyte is mapped in both megabytes");

    // Cache maintenance over the table area, then back to the state the image started in.
    hw::dcache_clean_range(mmu_table, MMU_L1_SIZE);
    hw::dcache_invalidate_range(mmu_table + MMU_L1_SIZE + 3, 100);
    hw::dcache_clean_invalidate_range(mmu_table, 64);
    dcache_flush_all_icache_invalidate();
    ttbr_attributes_set(0);
    mmu_disable();
    check(!hw::cpu_mmu_enabled() && *at(0x8006000) == code,
          "mmu_disable turns translation off and the image runs on");
}

[[noreturn]] void restart() {
    for (volatile uint32_t& w : bss_words) {
        w = 0xdeadbeef;
    }
    boot_count = 1;
    write0("restarting through the reset vector\n");
    asm volatile("dsb sy\n\tisb sy" ::: "memory");
    reinterpret_cast<void (*)()>(0x8006000)();
    __builtin_unreachable();
}

// Overruns its own buffer: the guard must catch it before the function returns.
volatile size_t overrun_length = 32;

__attribute__((noinline)) int smash() {
    char buf[16];
    memset(buf, 0x55, overrun_length);
    return buf[3];
}

// A word load from an odd address with alignment checking on: a data abort.
void misaligned_load() {
    uint32_t sctlr;
    asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(sctlr));
    sctlr |= 2;  // SCTLR.A
    asm volatile("mcr p15, 0, %0, c1, c0, 0\n\tisb sy" ::"r"(sctlr) : "memory");
    const uint32_t addr = reinterpret_cast<uint32_t>(&data_word) + 1;
    uint32_t v;
    asm volatile("ldr %0, [%1]" : "=r"(v) : "r"(addr) : "memory");
    (void)v;
}

[[noreturn]] void finish() {
    char line[64];
    rt_snprintf(line, sizeof line, "selftest: %lu checks, %lu failed\n",
                static_cast<unsigned long>(checks), static_cast<unsigned long>(failures));
    write0(line);
    if (failures == 0) {
        write0("selftest passed\n");
    }
    selftest::exit_with(failures);
}

void arm_observer() {
    asm volatile("dsb sy" ::: "memory");
    observer_armed = 1;
    asm volatile("dsb sy\n\tsev" ::: "memory");
}

bool contains(const char* text, const char* word) {
    for (; *text != '\0'; ++text) {
        const char* a = text;
        const char* b = word;
        while (*b != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        if (*b == '\0') {
            return true;
        }
    }
    return false;
}

// The emulator's command line for this run (SYS_GET_CMDLINE).
void read_mode() {
    static char cmdline[128];
    struct {
        char* buf;
        uint32_t len;
    } block = {cmdline, sizeof cmdline};
    if (selftest::semihost(0x15, &block) == 0) {
        nested_undefined_run = contains(cmdline, "nested-undefined");
    }
}

uint64_t counter() {
    uint32_t lo;
    uint32_t hi;
    asm volatile("isb sy\n\tmrrc p15, 0, %0, %1, c14" : "=r"(lo), "=r"(hi));
    return (uint64_t{hi} << 32) | lo;
}

[[noreturn]] void unexpected(uint32_t code) {
    char line[64];
    rt_snprintf(line, sizeof line, "FAIL: unexpected exception, code %lu\n",
                static_cast<unsigned long>(code));
    write0(line);
    selftest::exit_with(100 + code);
}

}  // namespace

extern "C" {

uint32_t __stack_chk_guard = 0xe7c1a5d3;

void sbl1_main_ctl(void*) {
    if (boot_count == 0) {
        read_mode();
        write0(nested_undefined_run ? "flash programmer image self-test (nested undefined)\n"
                                    : "flash programmer image self-test\n");
        check_layout();
        check_runtime();
        check_mmu();
        restart();
    }
    bool cleared = true;
    for (volatile uint32_t& w : bss_words) {
        cleared = cleared && w == 0;
    }
    check(cleared, ".bss zeroed by start-up (after a restart that left it dirty)");
    write0("executing an undefined instruction\n");
    asm volatile(".word 0xe7f000f0");  // udf #0
    unexpected(0);
}

void boot_undefined_instruction_c_handler() {
    undefined_entries = undefined_entries + 1;
    if (undefined_entries > 1) {
        check(false, "a nested undefined instruction never reaches the handler");
        finish();
    }
    uint32_t cpsr;
    uint32_t sp;
    asm volatile("mrs %0, cpsr" : "=r"(cpsr));
    asm volatile("mov %0, sp" : "=r"(sp));
    check(true, "undefined instruction reached the error path with code 1");
    check((cpsr & 0x1f) == 0x1b, "the entry runs in undefined mode");
    check(sp < 0x805a000 && sp > 0x8058000, "the entry runs on the undefined-mode stack");
    if (nested_undefined_run) {
        write0("a second undefined instruction while the first is handled\n");
        arm_observer();
        asm volatile(".word 0xe7f000f0");  // udf #0
        check(false, "a nested undefined instruction hangs core 0");
        finish();
    }

    __stack_chk_guard = 0x3c5a9e17;
    write0("overrunning a guarded buffer\n");
    smash();
    check(false, "the stack guard caught the overrun");
    selftest::exit_with(1);
}

void stack_guard_fail() {
    check(true, "the stack guard caught the overrun");
    write0("loading a word from an odd address\n");
    misaligned_load();
    check(false, "a misaligned load reaches the data-abort entry");
    finish();
}

void boot_data_abort_c_handler() {
    data_abort_entries = data_abort_entries + 1;
    if (data_abort_entries > 1) {
        check(false, "a nested data abort never reaches the handler");
        finish();
    }
    uint32_t cpsr;
    uint32_t sp;
    asm volatile("mrs %0, cpsr" : "=r"(cpsr));
    asm volatile("mov %0, sp" : "=r"(sp));
    check(true, "a misaligned load reaches the data-abort entry (code 4)");
    check((cpsr & 0x1f) == 0x17 && sp < 0x805c000 && sp > 0x805a000,
          "the entry runs in abort mode on the abort stack");
    write0("a second data abort while the first is handled\n");
    arm_observer();
    misaligned_load();
    check(false, "a nested data abort hangs core 0");
    finish();
}

// Core 1: waits until core 0 provokes the nested abort, then gives it a fifth of a second. A core
// 0 that went anywhere but the endless stop would have reported or exited by then.
__attribute__((no_stack_protector)) void selftest_observer() {
    while (observer_armed == 0) {
        asm volatile("wfe" ::: "memory");
    }
    uint32_t frequency;
    asm volatile("mrc p15, 0, %0, c14, c0, 0" : "=r"(frequency));
    if (frequency == 0) {
        frequency = 62500000;
    }
    const uint64_t start = counter();
    while (counter() - start < frequency / 5) {
    }
    if (nested_undefined_run) {
        check(undefined_entries == 1,
              "a nested undefined instruction hangs without calling the handler");
    } else {
        check(data_abort_entries == 1, "a nested data abort hangs without calling the handler");
    }
    finish();
}

void boot_swi_c_handler() {
    unexpected(2);
}
void boot_prefetch_abort_c_handler() {
    unexpected(3);
}
void boot_reserved_c_handler() {
    unexpected(5);
}
void boot_irq_c_handler() {
    unexpected(6);
}
void boot_fiq_c_handler() {
    unexpected(7);
}
void boot_clib_fatal_c_handler() {
    unexpected(8);
}

}  // extern "C"
