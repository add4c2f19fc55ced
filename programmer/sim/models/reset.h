// PS_HOLD, the reset-control and reset-status registers, the boot-misc register that marks
// download mode, and the reset-vector register. Dropping PS_HOLD hands the chip to the PMIC,
// which resets it or switches it off as its PS_HOLD configuration says.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "programmer/sim/bus.h"

namespace sim {

class chip;
class spmi_pmic;

enum class power_action { none, warm_reset, hard_reset, shutdown, other };

class reset_block {
  public:
    // Attaches its register pages to the chip; `pmic` decides what a dropped PS_HOLD does.
    reset_block(chip& c, spmi_pmic& pmic);

    uint32_t reg(uint32_t addr) const;
    void set_reg(uint32_t addr, uint32_t value) { regs_[addr] = value; }

    // What the last PS_HOLD drop did, the PMIC code behind it, and whether the boot-misc
    // register asked the boot ROM for download mode at that moment.
    power_action last_action = power_action::none;
    uint8_t last_code = 0;
    bool download_requested = false;
    unsigned ps_hold_drops = 0;

    uint32_t read(uint32_t addr);
    void write(uint32_t addr, uint32_t value);

  private:
    spmi_pmic& pmic_;
    std::map<uint32_t, uint32_t> regs_;
};

}  // namespace sim
