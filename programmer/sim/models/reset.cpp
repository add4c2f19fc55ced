#include "programmer/sim/models/reset.h"

#include "programmer/platform/boot_error.h"
#include "programmer/platform/reset_regs.h"
#include "programmer/platform/smem/smem_regs.h"
#include "programmer/sim/chip.h"
#include "programmer/sim/events.h"
#include "programmer/sim/models/pmic.h"

namespace sim {
namespace {

constexpr uint32_t page_size = 0x1000;

// One 4 KB register page of the block.
class page : public device {
  public:
    page(reset_block& owner, uint32_t base) : owner_(owner), base_(base) {}
    const char* name() const override { return "reset registers"; }
    uint32_t read32(uint32_t offset) override { return owner_.read(base_ + offset); }
    void write32(uint32_t offset, uint32_t value) override { owner_.write(base_ + offset, value); }

  private:
    reset_block& owner_;
    uint32_t base_;
};

constexpr uint32_t pages[] = {PS_HOLD_REG, RESET_CTL_REG, RESET_STATUS_REG & ~(page_size - 1),
                              BOOT_MISC_REG & ~(page_size - 1),
                              RESET_VECTOR_REG & ~(page_size - 1)};

bool known(uint32_t addr) {
    return addr == PS_HOLD_REG || addr == RESET_CTL_REG || addr == RESET_STATUS_REG ||
           addr == BOOT_MISC_REG || addr == RESET_VECTOR_REG || addr == SMEM_INFO_PTR_LO ||
           addr == SMEM_INFO_PTR_HI;
}

}  // namespace

reset_block::reset_block(chip& c, spmi_pmic& pmic) : pmic_(pmic) {
    regs_[PS_HOLD_REG] = 1;
    regs_[RESET_CTL_REG] = 0x00400001;     // bit 22 set at power-on
    regs_[RESET_STATUS_REG] = 0x000000ff;  // every reason bit set, so the mask shows
    for (uint32_t base : pages) {
        c.add(base, page_size, std::make_unique<page>(*this, base));
    }
}

uint32_t reset_block::reg(uint32_t addr) const {
    const auto it = regs_.find(addr);
    return it == regs_.end() ? 0 : it->second;
}

uint32_t reset_block::read(uint32_t addr) {
    if (!known(addr)) {
        throw bus_fault(addr, false, "no such reset register");
    }
    return reg(addr);
}

void reset_block::write(uint32_t addr, uint32_t value) {
    if (!known(addr)) {
        throw bus_fault(addr, true, "no such reset register");
    }
    regs_[addr] = value;
    if (addr != PS_HOLD_REG || (value & 1) != 0) {
        return;
    }
    ++ps_hold_drops;
    last_code = pmic_.ps_hold_action(0);
    download_requested = (reg(BOOT_MISC_REG) & BOOT_MISC_DLOAD_MASK) == BOOT_MISC_DLOAD;
    switch (last_code) {
        case 1:
            last_action = power_action::warm_reset;
            break;
        case 4:
            last_action = power_action::hard_reset;
            break;
        case 0:  // PS_HOLD reset disabled: the PMIC just loses its hold and switches off
        case 5:
            last_action = power_action::shutdown;
            break;
        default:
            last_action = power_action::other;
            break;
    }
    regs_[PS_HOLD_REG] = 1;  // held again by the next boot
    if (last_action == power_action::shutdown) {
        throw poweroff_event{};
    }
    throw reset_event{};
}

}  // namespace sim
