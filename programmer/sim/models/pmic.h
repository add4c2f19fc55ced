// The PMIC arbiter and the PMICs behind it: a channel table, per-(channel, owner) command pages
// for writes and reads, and a byte register file per SPMI slave.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "programmer/sim/bus.h"
#include "programmer/sim/clock.h"

namespace sim {

struct pmic_write {
    uint32_t slave;
    uint16_t addr;
    uint8_t value;
    uint64_t time_ns;
};

class spmi_pmic : public device {
  public:
    static constexpr uint32_t base = 0x2000000;
    static constexpr uint32_t size = 0x1400000;

    explicit spmi_pmic(sim::clock& clk);
    const char* name() const override { return "pmic arbiter"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;
    void reset() override;

    // Gives this processor (owner 0) a channel for (slave, peripheral); returns the channel.
    uint32_t add_channel(uint32_t slave, uint32_t periph, uint32_t owner = 0);
    void clear_channels();
    // A raw channel-table word, for tables the driver must refuse.
    void set_channel_word(uint32_t channel, uint32_t word) { table_[channel] = word; }
    // Interrupt status bit of a channel.
    void raise_irq(uint32_t channel) { irq_[channel / 32] |= 1u << (channel % 32); }

    uint8_t reg(uint32_t slave, uint16_t addr) const;
    void set_reg(uint32_t slave, uint16_t addr, uint8_t value) { regs_[key(slave, addr)] = value; }

    // What the PMIC of `slave` does when PS_HOLD drops: the reset-type code, or 0 when its
    // PS_HOLD reset is disabled.
    uint8_t ps_hold_action(uint32_t slave) const;

    std::vector<pmic_write> writes;  // every register write, in order

    // Faults: status never ready before a command (bus busy); a command never completes;
    // commands complete with a failure status.
    bool busy = false;
    bool never_done = false;
    bool fail_commands = false;
    // Per register of a slave: the slave does not acknowledge (the command fails), or does not
    // answer (the command never completes).
    void nak(uint32_t slave, uint16_t addr) { naks_.insert(key(slave, addr)); }
    void no_answer(uint32_t slave, uint16_t addr) { silent_.insert(key(slave, addr)); }
    void clear_register_faults() {
        naks_.clear();
        silent_.clear();
    }
    unsigned commands = 0;  // commands the arbiter took

  private:
    struct page {
        uint32_t status;
        uint32_t wdata[2];
        uint32_t rdata[2];
    };
    static uint32_t key(uint32_t slave, uint16_t addr) { return (slave << 16) | addr; }
    page& page_at(uint32_t space, uint32_t channel, uint32_t owner);
    void command(bool write, uint32_t channel, uint32_t owner, uint32_t cmd, page& p);

    sim::clock& clock_;
    uint32_t table_[256] = {};
    uint32_t irq_[8] = {};
    std::set<uint32_t> naks_;
    std::set<uint32_t> silent_;
    std::map<uint32_t, page> pages_;
    std::map<uint32_t, uint8_t> regs_;
};

}  // namespace sim
