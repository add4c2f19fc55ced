// CPU control on the ARM image: CP15 system registers, barriers and the register dumps of the
// ARMv7 short-descriptor core the programmer runs on.
#include "programmer/hw/cpu.h"

#include "programmer/hw/cache_lines.h"

namespace hw {
namespace {

#define HW_MCR(op1, crn, crm, op2, v) \
    asm volatile("mcr p15, " #op1 ", %0, " #crn ", " #crm ", " #op2 ::"r"(v) : "memory")
#define HW_MRC(op1, crn, crm, op2, v) \
    asm volatile("mrc p15, " #op1 ", %0, " #crn ", " #crm ", " #op2 : "=r"(v)::"memory")

inline void dsb_isb() {
    asm volatile("dsb sy\n\tisb sy" ::: "memory");
}

uint32_t line_bytes() {
    uint32_t ctr;
    HW_MRC(0, c0, c0, 1, ctr);
    return 4u << ((ctr >> 16) & 0xf);
}

enum class line_op { clean, clean_invalidate, invalidate };

void by_line(line_op op, uint32_t addr, uint32_t size) {
    line_span span{};
    if (!cache_line_span(addr, size, line_bytes(), &span)) {
        return;
    }
    const uint32_t line = line_bytes();
    asm volatile("dsb sy" ::: "memory");
    for (uint32_t a = span.first;; a += line) {
        // A partial line at either end of an invalidate also holds bytes of a neighbour:
        // clean them first so they survive.
        const bool partial =
            (a == span.first && span.first_partial) || (a == span.last && span.last_partial);
        if (op == line_op::clean) {
            HW_MCR(0, c7, c10, 1, a);  // DCCMVAC
        } else if (op == line_op::clean_invalidate || partial) {
            HW_MCR(0, c7, c14, 1, a);  // DCCIMVAC
        } else {
            HW_MCR(0, c7, c6, 1, a);  // DCIMVAC
        }
        if (a == span.last) {
            break;
        }
    }
    dsb_isb();
}

}  // namespace

void cpu_set_vbar(uint32_t base) {
    HW_MCR(0, c12, c0, 0, base);
    dsb_isb();
}
void cpu_write_dacr(uint32_t value) {
    HW_MCR(0, c3, c0, 0, value);
    dsb_isb();
}
uint32_t cpu_read_cpsr() {
    uint32_t v;
    asm volatile("mrs %0, cpsr" : "=r"(v));
    return v;
}
void cpu_unmask_async_abort() {
    asm volatile("cpsie a" ::: "memory");
}
void cpu_set_ttbr0(uint32_t value) {
    HW_MCR(0, c2, c0, 0, value);
    dsb_isb();
}
uint32_t cpu_read_ttbr0() {
    uint32_t v;
    HW_MRC(0, c2, c0, 0, v);
    return v;
}
void cpu_set_ttbcr(uint32_t value) {
    HW_MCR(0, c2, c0, 2, value);
    dsb_isb();
}
void cpu_set_contextidr(uint32_t value) {
    HW_MCR(0, c13, c0, 1, value);
    dsb_isb();
}
uint32_t cpu_read_sctlr() {
    uint32_t v;
    HW_MRC(0, c1, c0, 0, v);
    return v;
}
void cpu_write_sctlr(uint32_t value) {
    asm volatile("dsb sy" ::: "memory");
    HW_MCR(0, c1, c0, 0, value);
    dsb_isb();
}
void cpu_mmu_enable() {
    cpu_write_sctlr(cpu_read_sctlr() | sctlr_m);
}
void cpu_mmu_disable() {
    cpu_write_sctlr(cpu_read_sctlr() & ~sctlr_m);
}
bool cpu_mmu_enabled() {
    return (cpu_read_sctlr() & sctlr_m) != 0;
}

void dcache_clean_invalidate_all() {
    uint32_t clidr;
    HW_MRC(1, c0, c0, 1, clidr);
    const uint32_t coherency = (clidr >> 24) & 7;
    asm volatile("dsb sy" ::: "memory");
    for (uint32_t level = 0; level < coherency; ++level) {
        const uint32_t type = (clidr >> (level * 3)) & 7;
        if (type < 2) {
            continue;  // no data or unified cache at this level
        }
        HW_MCR(2, c0, c0, 0, level << 1);  // CSSELR
        asm volatile("isb sy" ::: "memory");
        uint32_t ccsidr;
        HW_MRC(1, c0, c0, 0, ccsidr);
        const uint32_t set_shift = (ccsidr & 7) + 4;
        const uint32_t max_way = (ccsidr >> 3) & 0x3ff;
        const uint32_t max_set = (ccsidr >> 13) & 0x7fff;
        const uint32_t way_shift = max_way == 0 ? 0 : __builtin_clz(max_way);
        for (int32_t way = static_cast<int32_t>(max_way); way >= 0; --way) {
            for (int32_t set = static_cast<int32_t>(max_set); set >= 0; --set) {
                const uint32_t sw = (static_cast<uint32_t>(way) << way_shift) |
                                    (static_cast<uint32_t>(set) << set_shift) | (level << 1);
                HW_MCR(0, c7, c14, 2, sw);  // DCCISW
            }
        }
    }
    HW_MCR(2, c0, c0, 0, 0u);
    dsb_isb();
}
void dcache_clean_range(uint32_t addr, uint32_t size) {
    by_line(line_op::clean, addr, size);
}
void dcache_clean_invalidate_range(uint32_t addr, uint32_t size) {
    by_line(line_op::clean_invalidate, addr, size);
}
void dcache_invalidate_range(uint32_t addr, uint32_t size) {
    by_line(line_op::invalidate, addr, size);
}
uint32_t dcache_line_size() {
    return line_bytes();
}
void icache_invalidate_all() {
    asm volatile("dsb sy" ::: "memory");
    HW_MCR(0, c7, c5, 0, 0u);  // ICIALLU
    dsb_isb();
}
void branch_predictor_invalidate_all() {
    asm volatile("dsb sy" ::: "memory");
    HW_MCR(0, c7, c5, 6, 0u);  // BPIALL
    dsb_isb();
}
void tlb_invalidate_all() {
    asm volatile("dsb sy" ::: "memory");
    HW_MCR(0, c8, c7, 0, 0u);  // TLBIALL
    dsb_isb();
}
void itlb_invalidate_all() {
    asm volatile("dsb sy" ::: "memory");
    HW_MCR(0, c8, c5, 0, 0u);  // ITLBIALL
    dsb_isb();
}
void dtlb_invalidate_all() {
    asm volatile("dsb sy" ::: "memory");
    HW_MCR(0, c8, c6, 0, 0u);  // DTLBIALL
    dsb_isb();
}

void dsb() {
    asm volatile("dsb sy" ::: "memory");
}
void isb() {
    asm volatile("isb sy" ::: "memory");
}
void dmb() {
    asm volatile("dmb sy" ::: "memory");
}

void cpu_relax() {}

// Register dumps: plain assembly, so the compiler's own use of registers cannot disturb what
// is recorded.
__attribute__((naked)) void cpu_dump_registers(cpu_regs*) {
    asm volatile(
        "1: stmia r0, {r0-r12}\n\t"
        "str sp, [r0, #52]\n\t"
        "str lr, [r0, #56]\n\t"
        "adr r1, 1b\n\t"
        "str r1, [r0, #60]\n\t"
        "mrs r1, cpsr\n\t"
        "str r1, [r0, #64]\n\t"
        "mrs r1, spsr\n\t"
        "str r1, [r0, #68]\n\t"
        "bx lr\n\t");
}

// Visits every mode with IRQ and FIQ masked and returns to the caller's mode; uses only the
// argument and scratch registers r0-r3.
__attribute__((naked)) void cpu_dump_all_modes(cpu_mode_regs*) {
    asm volatile(
        "1: stmia r0, {r0-r12}\n\t"
        "mrs r2, cpsr\n\t"
        "str r2, [r0, #68]\n\t"
        "adr r3, 1b\n\t"
        "str r3, [r0, #64]\n\t"
        "bic r1, r2, #0x1f\n\t"
        "orr r1, r1, #0xc0\n\t"
        "orr r3, r1, #0x13\n\t"  // supervisor
        "msr cpsr_c, r3\n\t"
        "str sp, [r0, #52]\n\t"
        "str lr, [r0, #56]\n\t"
        "mrs r3, spsr\n\t"
        "str r3, [r0, #60]\n\t"
        "orr r3, r1, #0x1f\n\t"  // system: the user registers
        "msr cpsr_c, r3\n\t"
        "str sp, [r0, #72]\n\t"
        "str lr, [r0, #76]\n\t"
        "orr r3, r1, #0x12\n\t"  // IRQ
        "msr cpsr_c, r3\n\t"
        "str sp, [r0, #80]\n\t"
        "str lr, [r0, #84]\n\t"
        "mrs r3, spsr\n\t"
        "str r3, [r0, #88]\n\t"
        "orr r3, r1, #0x17\n\t"  // abort
        "msr cpsr_c, r3\n\t"
        "str sp, [r0, #92]\n\t"
        "str lr, [r0, #96]\n\t"
        "mrs r3, spsr\n\t"
        "str r3, [r0, #100]\n\t"
        "orr r3, r1, #0x1b\n\t"  // undefined
        "msr cpsr_c, r3\n\t"
        "str sp, [r0, #104]\n\t"
        "str lr, [r0, #108]\n\t"
        "mrs r3, spsr\n\t"
        "str r3, [r0, #112]\n\t"
        "orr r3, r1, #0x11\n\t"  // FIQ
        "msr cpsr_c, r3\n\t"
        "add r3, r0, #116\n\t"
        "stmia r3, {r8-r12}\n\t"
        "str sp, [r0, #136]\n\t"
        "str lr, [r0, #140]\n\t"
        "mrs r3, spsr\n\t"
        "str r3, [r0, #144]\n\t"
        "msr cpsr_c, r2\n\t"
        "bx lr\n\t");
}

void cpu_halt() {
    for (;;) {
        asm volatile("" ::: "memory");
    }
}

__attribute__((naked)) void cpu_clear_and_hang() {
    asm volatile(
        "mov r0, #0\n\tmov r1, #0\n\tmov r2, #0\n\tmov r3, #0\n\t"
        "mov r4, #0\n\tmov r5, #0\n\tmov r6, #0\n\tmov r7, #0\n\t"
        "mov r8, #0\n\tmov r9, #0\n\tmov r10, #0\n\tmov r11, #0\n\tmov r12, #0\n\t"
        "1: b 1b\n\t");
}

}  // namespace hw
