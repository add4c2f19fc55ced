// The hw seams of the host build: every access goes to the current emulated chip.
#include "programmer/hw/cpu.h"
#include "programmer/hw/mem.h"
#include "programmer/hw/reg.h"
#include "programmer/sim/chip.h"
#include "programmer/sim/events.h"

namespace hw {
namespace {
sim::cpu& core() {
    return sim::chip::current().cpu();
}
}  // namespace

uint32_t read32(paddr_t addr) {
    return sim::chip::current().bus().read32(addr);
}
void write32(paddr_t addr, uint32_t value) {
    sim::chip::current().bus().write32(addr, value);
}
void* fixed_region(paddr_t base, uint32_t size) {
    return sim::chip::current().bus().memory(base, size);
}
bool is_memory(paddr_t base, uint32_t size) {
    return size > 0 && base <= UINT32_MAX - (size - 1) && sim::chip::exists() &&
           sim::chip::current().bus().is_memory(base, size);
}

void cpu_set_vbar(uint32_t base) {
    core().vbar = base;
}
void cpu_write_dacr(uint32_t value) {
    core().dacr = value;
}
uint32_t cpu_read_cpsr() {
    return core().cpsr;
}
void cpu_unmask_async_abort() {
    core().cpsr &= ~cpsr_a;
}
void cpu_set_ttbr0(uint32_t value) {
    core().ttbr0 = value;
}
uint32_t cpu_read_ttbr0() {
    return core().ttbr0;
}
void cpu_set_ttbcr(uint32_t value) {
    core().ttbcr = value;
}
void cpu_set_contextidr(uint32_t value) {
    core().contextidr = value;
}
uint32_t cpu_read_sctlr() {
    return core().sctlr;
}
void cpu_write_sctlr(uint32_t value) {
    core().sctlr = value;
}
void cpu_mmu_enable() {
    core().sctlr |= sctlr_m;
}
void cpu_mmu_disable() {
    core().sctlr &= ~sctlr_m;
}
bool cpu_mmu_enabled() {
    return core().mmu_enabled();
}

void dcache_clean_invalidate_all() {
    ++core().count.dcache_clean_invalidate_all;
}
void dcache_clean_range(uint32_t addr, uint32_t size) {
    core().note_range(sim::cache_op::clean, addr, size);
}
void dcache_clean_invalidate_range(uint32_t addr, uint32_t size) {
    core().note_range(sim::cache_op::clean_invalidate, addr, size);
}
void dcache_invalidate_range(uint32_t addr, uint32_t size) {
    core().note_range(sim::cache_op::invalidate, addr, size);
}
uint32_t dcache_line_size() {
    return sim::cpu::line_size;
}
void icache_invalidate_all() {
    ++core().count.icache_invalidate_all;
}
void branch_predictor_invalidate_all() {
    ++core().count.branch_predictor_invalidate_all;
}
void tlb_invalidate_all() {
    ++core().count.tlb_invalidate_all;
}
void itlb_invalidate_all() {
    ++core().count.itlb_invalidate_all;
}
void dtlb_invalidate_all() {
    ++core().count.dtlb_invalidate_all;
}

void dsb() {
    ++core().count.dsb;
}
void isb() {
    ++core().count.isb;
}
void dmb() {
    ++core().count.dmb;
}

void cpu_dump_registers(cpu_regs* out) {
    *out = core().regs;
    out->cpsr = core().cpsr;
}
void cpu_dump_all_modes(cpu_mode_regs* out) {
    *out = core().modes;
    out->cpsr = core().cpsr;
}

void cpu_relax() {
    sim::chip& c = sim::chip::current();
    ++c.cpu().count.relax;
    c.clock().advance_ns(c.cpu().relax_step_ns);
}

void cpu_halt() {
    throw sim::halt_event{};
}

void cpu_clear_and_hang() {
    core().regs = cpu_regs{};
    throw sim::halt_event{true};
}

}  // namespace hw
