#include "programmer/sim/models/clock_ctl.h"

#include "programmer/platform/clock/clock_regs.h"
#include "programmer/sim/events.h"

namespace sim {

clock_ctl::clock_ctl() {
    for (uint32_t a : {GCC_FABRIC_CFG, GCC_FABRIC_DIV, GCC_FABRIC_DIV2, GCC_FABRIC_MUX,
                       GCC_FABRIC_VOTE_A, GCC_FABRIC_VOTE_B, GCC_USB_BCR}) {
        kinds_[a] = kind::plain;
    }
    for (uint32_t a : {GCC_FABRIC_BRANCH_A, GCC_FABRIC_BRANCH_B, GCC_SPMI_SER_CBCR,
                       GCC_SPMI_AHB_CBCR, GCC_UART_CORE_CBCR, GCC_UART_AHB_CBCR}) {
        kinds_[a] = kind::branch;
    }
    for (uint32_t s = 1; s < GCC_PLL_COUNT; ++s) {
        kinds_[gcc_pll_base(s) + GCC_PLL_MODE] = kind::pll_mode;
        kinds_[gcc_pll_base(s) + GCC_PLL_L_VAL] = kind::plain;
        kinds_[gcc_pll_base(s) + GCC_PLL_CONFIG] = kind::plain;
    }
    for (uint32_t r : {GCC_PRE_DDR_RCG_A, GCC_PRE_DDR_RCG_B}) {
        kinds_[r + GCC_RCG_CMD] = kind::rcg_cmd;
        for (uint32_t o : {GCC_RCG_CFG, GCC_RCG_M, GCC_RCG_N, GCC_RCG_D}) {
            kinds_[r + o] = kind::plain;
        }
    }
    reset();
}

void clock_ctl::reset() {
    regs_.clear();
    for (const auto& [addr, k] : kinds_) {
        if (k == kind::branch) {
            regs_[addr] = GCC_BRANCH_OFF;
        }
    }
    // The boot ROM hands over with the SPMI bus clocks running.
    regs_[GCC_SPMI_SER_CBCR] = GCC_BRANCH_ENABLE;
    regs_[GCC_SPMI_AHB_CBCR] = GCC_BRANCH_ENABLE;
}

clock_ctl::kind clock_ctl::kind_of(uint32_t addr) const {
    const auto it = kinds_.find(addr);
    if (it == kinds_.end()) {
        throw bus_fault(addr, false, "no such clock controller register");
    }
    return it->second;
}

uint32_t clock_ctl::reg(uint32_t addr) const {
    const auto it = regs_.find(addr);
    return it == regs_.end() ? 0 : it->second;
}

void clock_ctl::set_reg(uint32_t addr, uint32_t value) {
    (void)kind_of(addr);
    regs_[addr] = value;
}

uint32_t clock_ctl::read32(uint32_t offset) {
    const uint32_t addr = GCC_BASE + offset;
    (void)kind_of(addr);
    return reg(addr);
}

void clock_ctl::write32(uint32_t offset, uint32_t value) {
    const uint32_t addr = GCC_BASE + offset;
    writes.push_back({addr, value});
    switch (kind_of(addr)) {
        case kind::plain:
            regs_[addr] = value;
            return;
        case kind::pll_mode: {
            const bool on = (value & GCC_PLL_ENABLE_BITS) == GCC_PLL_ENABLE_BITS;
            value &= ~GCC_PLL_LOCKED;
            if (on && unlocked_plls.count(addr) == 0) {
                value |= GCC_PLL_LOCKED;
            }
            regs_[addr] = value;
            return;
        }
        case kind::rcg_cmd:
            if (stuck_rcgs.count(addr) == 0) {
                value &= ~GCC_RCG_UPDATE;
            }
            regs_[addr] = value;
            return;
        case kind::branch:
            value &= ~GCC_BRANCH_OFF;
            if ((value & GCC_BRANCH_ENABLE) == 0 || stuck_branches.count(addr) != 0) {
                value |= GCC_BRANCH_OFF;
            }
            regs_[addr] = value;
            return;
    }
}

}  // namespace sim
