// CPU control: processor modes, vector base, domain and translation registers, cache and TLB
// maintenance, barriers, the register dump and the endless stop.
#pragma once

#include <cstdint>

namespace hw {

// The general registers as the error handler records them.
struct cpu_regs {
    uint32_t r[13];
    uint32_t sp;
    uint32_t lr;
    uint32_t pc;
    uint32_t cpsr;
    uint32_t spsr;
};

// Every mode's banked registers, in the order of the crash register record (37 words).
struct cpu_mode_regs {
    uint32_t r[13];
    uint32_t svc_sp, svc_lr, svc_spsr;
    uint32_t pc;  // the address of the dump routine
    uint32_t cpsr;
    uint32_t usr_sp, usr_lr;
    uint32_t irq_sp, irq_lr, irq_spsr;
    uint32_t abt_sp, abt_lr, abt_spsr;
    uint32_t und_sp, und_lr, und_spsr;
    uint32_t fiq_r8_r12[5];
    uint32_t fiq_sp, fiq_lr, fiq_spsr;
};
static_assert(sizeof(cpu_mode_regs) == 148);

// SCTLR bits that the cache and MMU routines touch.
inline constexpr uint32_t sctlr_m = 1u << 0;   // MMU
inline constexpr uint32_t sctlr_c = 1u << 2;   // data cache
inline constexpr uint32_t sctlr_z = 1u << 11;  // branch prediction
inline constexpr uint32_t sctlr_i = 1u << 12;  // instruction cache

inline constexpr uint32_t cpsr_a = 1u << 8;  // asynchronous aborts masked

void cpu_set_vbar(uint32_t base);
void cpu_write_dacr(uint32_t value);
uint32_t cpu_read_cpsr();
void cpu_unmask_async_abort();  // clears CPSR.A
void cpu_set_ttbr0(uint32_t value);
uint32_t cpu_read_ttbr0();
void cpu_set_ttbcr(uint32_t value);
void cpu_set_contextidr(uint32_t value);
uint32_t cpu_read_sctlr();
void cpu_write_sctlr(uint32_t value);
void cpu_mmu_enable();   // sets SCTLR.M
void cpu_mmu_disable();  // clears SCTLR.M
bool cpu_mmu_enabled();

void dcache_clean_invalidate_all();
void dcache_clean_range(uint32_t addr, uint32_t size);
void dcache_clean_invalidate_range(uint32_t addr, uint32_t size);
void dcache_invalidate_range(uint32_t addr, uint32_t size);
uint32_t dcache_line_size();  // smallest data cache line, in bytes (CTR.DminLine)
void icache_invalidate_all();
void branch_predictor_invalidate_all();
void tlb_invalidate_all();
void itlb_invalidate_all();
void dtlb_invalidate_all();

void dsb();
void isb();
void dmb();

void cpu_dump_registers(cpu_regs* out);
void cpu_dump_all_modes(cpu_mode_regs* out);

// One turn of a busy-wait loop. On the ARM image a no-op; on the host it lets the virtual clock
// move, so no wait really sleeps.
void cpu_relax();

// The endless stop: on the ARM image the core spins for ever; on the host it ends the run with a
// typed event that the emulated chip's owner catches.
[[noreturn]] void cpu_halt();

// A nested exception or a failed stack check: registers cleared, then the endless stop.
[[noreturn]] void cpu_clear_and_hang();

}  // namespace hw
