// The global clock controller: PLLs that lock once enabled, root clock generators whose update
// bit clears once the new set-up is taken, branch clocks whose off bit follows their enable bit,
// and the plain bus-fabric and reset registers. Only the registers the clock driver knows exist;
// any other offset is a bus fault.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "programmer/sim/bus.h"

namespace sim {

class clock_ctl : public device {
  public:
    clock_ctl();
    const char* name() const override { return "clock controller"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;
    void reset() override;

    uint32_t reg(uint32_t addr) const;
    void set_reg(uint32_t addr, uint32_t value);

    // Faults, by register address: a PLL (its mode register) that never locks; an RCG (its
    // command register) whose update never completes; a branch that never starts running.
    std::set<uint32_t> unlocked_plls;
    std::set<uint32_t> stuck_rcgs;
    std::set<uint32_t> stuck_branches;

    struct write {
        uint32_t addr;
        uint32_t value;
    };
    std::vector<write> writes;  // every write, in order

  private:
    enum class kind { plain, pll_mode, rcg_cmd, branch };
    kind kind_of(uint32_t addr) const;
    std::map<uint32_t, kind> kinds_;
    std::map<uint32_t, uint32_t> regs_;
};

}  // namespace sim
