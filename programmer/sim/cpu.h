// The emulated core: the system-register state the programmer writes through hw/cpu.h, and a
// count of each maintenance operation, so tests can check what start-up and the drivers did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "programmer/hw/cpu.h"

namespace sim {

enum class cache_op : uint8_t { clean, clean_invalidate, invalidate };

struct cache_range {
    cache_op op;
    uint32_t addr;
    uint32_t size;
};

struct cpu_counts {
    unsigned dcache_clean_invalidate_all = 0;
    unsigned icache_invalidate_all = 0;
    unsigned branch_predictor_invalidate_all = 0;
    unsigned tlb_invalidate_all = 0;
    unsigned itlb_invalidate_all = 0;
    unsigned dtlb_invalidate_all = 0;
    unsigned dsb = 0;
    unsigned isb = 0;
    unsigned dmb = 0;
    uint64_t relax = 0;
};

class cpu {
  public:
    // Supervisor mode, IRQ, FIQ and asynchronous aborts masked: the state the boot ROM leaves.
    static constexpr uint32_t reset_cpsr = 0x1d3;
    static constexpr uint32_t reset_sctlr = 0x00c50078;  // MMU and caches off
    static constexpr uint32_t line_size = 64;

    uint32_t vbar = 0;
    uint32_t dacr = 0;
    uint32_t cpsr = reset_cpsr;
    uint32_t ttbr0 = 0;
    uint32_t ttbcr = 0;
    uint32_t contextidr = 0;
    uint32_t sctlr = reset_sctlr;
    cpu_counts count;
    // Range maintenance, in the order it was asked for: the recent ones only (the older half
    // goes when the log is full), since the device runs for ever and every hash over the crypto
    // engine adds some.
    static constexpr size_t range_log_entries = 256;
    std::vector<cache_range> ranges;
    void note_range(cache_op op, uint32_t addr, uint32_t size) {
        if (ranges.size() >= range_log_entries) {
            ranges.erase(ranges.begin(), ranges.begin() + range_log_entries / 2);
        }
        ranges.push_back({op, addr, size});
    }

    // What the register dumps report; tests fill these in to check a crash record.
    hw::cpu_regs regs{};
    hw::cpu_mode_regs modes{};

    // Virtual time one busy-wait turn takes. Small enough that short waits keep their
    // resolution; a test that waits seconds may raise it to keep the run fast.
    uint64_t relax_step_ns = 1000;

    bool mmu_enabled() const { return (sctlr & hw::sctlr_m) != 0; }

    // Power-on state again; the test's choice of relax step stays.
    void reset() {
        const uint64_t step = relax_step_ns;
        *this = cpu{};
        relax_step_ns = step;
    }
};

}  // namespace sim
