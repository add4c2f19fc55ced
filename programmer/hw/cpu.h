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

void cpu_set_vbar(uint32_t base);
void cpu_write_dacr(uint32_t value);
uint32_t cpu_read_cpsr();
void cpu_unmask_async_abort();  // clears CPSR.A
void cpu_set_ttbr0(uint32_t value);
void cpu_set_ttbcr(uint32_t value);
void cpu_mmu_enable();
void cpu_mmu_disable();
bool cpu_mmu_enabled();

void dcache_clean_invalidate_all();
void dcache_clean_range(uint32_t addr, uint32_t size);
void dcache_invalidate_range(uint32_t addr, uint32_t size);
void icache_invalidate_all();
void tlb_invalidate_all();

void dsb();
void isb();
void dmb();

void cpu_dump_registers(cpu_regs* out);

// One turn of a busy-wait loop. On the ARM image a no-op; on the host it lets the virtual clock
// move, so no wait really sleeps.
void cpu_relax();

// The endless stop: on the ARM image the core spins for ever; on the host it ends the run with a
// typed event that the emulated chip's owner catches.
[[noreturn]] void cpu_halt();

// A nested exception or a failed stack check: registers cleared, then the endless stop.
[[noreturn]] void cpu_clear_and_hang();

}  // namespace hw
