#include "programmer/sim/models/pmic.h"

#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/spmi/spmi_regs.h"
#include "programmer/sim/events.h"

namespace sim {

spmi_pmic::spmi_pmic(sim::clock& clk) : clock_(clk) {}

void spmi_pmic::reset() {
    pages_.clear();
}

uint32_t spmi_pmic::add_channel(uint32_t slave, uint32_t periph, uint32_t owner) {
    for (uint32_t c = 0; c < 256; ++c) {
        if ((table_[c] & SPMI_CHNL_VALID) == 0) {
            table_[c] = spmi_chnl_word(slave, periph, owner, owner);
            return c;
        }
    }
    throw std::length_error("pmic arbiter: no free channel");
}

void spmi_pmic::clear_channels() {
    for (uint32_t& w : table_) {
        w = 0;
    }
    for (uint32_t& w : irq_) {
        w = 0;
    }
}

uint8_t spmi_pmic::reg(uint32_t slave, uint16_t addr) const {
    const auto it = regs_.find(key(slave, addr));
    return it == regs_.end() ? 0 : it->second;
}

uint8_t spmi_pmic::ps_hold_action(uint32_t slave) const {
    if ((reg(slave, PM_PON_PS_HOLD_RESET_CTL2) & PM_PON_RESET_EN) == 0) {
        return 0;
    }
    return reg(slave, PM_PON_PS_HOLD_RESET_CTL);
}

namespace {

// Where an offset falls in the write or the read command space: the channel, the owner's page
// of it and the register within that page.
struct space_address {
    bool write_space;
    uint32_t channel;
    uint32_t owner;
    uint32_t reg;
};

bool command_space(uint32_t offset, space_address* at) {
    const bool in_wr = offset >= SPMI_WR_SPACE && offset < SPMI_WR_SPACE + SPMI_SPACE_SIZE;
    const bool in_rd = offset >= SPMI_RD_SPACE && offset < SPMI_RD_SPACE + SPMI_SPACE_SIZE;
    if (!in_wr && !in_rd) {
        return false;
    }
    const uint32_t rel = offset - (in_wr ? SPMI_WR_SPACE : SPMI_RD_SPACE);
    *at = {in_wr, rel / SPMI_CHNL_STRIDE, (rel % SPMI_CHNL_STRIDE) / SPMI_OWNER_STRIDE,
           rel % SPMI_OWNER_STRIDE};
    return true;
}

}  // namespace

spmi_pmic::page& spmi_pmic::page_at(uint32_t space, uint32_t channel, uint32_t owner) {
    auto [it, added] = pages_.try_emplace((space << 16) | (channel << 4) | owner);
    if (added) {
        it->second.status = SPMI_STATUS_DONE;
    }
    return it->second;
}

void spmi_pmic::command(bool write, uint32_t channel, uint32_t owner, uint32_t cmd, page& p) {
    const uint32_t w = table_[channel];
    const uint32_t n = (cmd & 7) + 1;
    const uint32_t offset = (cmd >> 4) & 0xff;
    const uint32_t op = cmd >> 27;
    if ((w & SPMI_CHNL_VALID) == 0 || spmi_chnl_owner(w) != owner ||
        op != (write ? SPMI_OP_WRITE : SPMI_OP_READ)) {
        p.status = SPMI_STATUS_DONE | (1u << 2);  // denied
        return;
    }
    ++commands;
    if (never_done) {
        p.status = 0;
        return;
    }
    // A command never runs past its peripheral's last register.
    if (fail_commands || offset + n > 256) {
        p.status = SPMI_STATUS_DONE | (1u << 1);
        return;
    }
    const uint32_t slave = spmi_chnl_slave(w);
    const uint32_t periph = spmi_chnl_periph(w);
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t addr = static_cast<uint16_t>((periph << 8) | (offset + i));
        if (silent_.count(key(slave, addr)) != 0) {
            p.status = 0;
            return;
        }
        if (naks_.count(key(slave, addr)) != 0) {
            p.status = SPMI_STATUS_DONE | (1u << 1);
            return;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t addr = static_cast<uint16_t>((periph << 8) | (offset + i));
        uint32_t& word = (write ? p.wdata : p.rdata)[i / 4];
        const uint32_t shift = 8 * (i % 4);
        if (write) {
            const uint8_t v = static_cast<uint8_t>(word >> shift);
            regs_[key(slave, addr)] = v;
            writes.push_back({slave, addr, v, clock_.now_ns()});
        } else {
            if (i % 4 == 0) {
                word = 0;
            }
            word |= uint32_t{reg(slave, addr)} << shift;
        }
    }
    p.status = SPMI_STATUS_DONE;
}

uint32_t spmi_pmic::read32(uint32_t offset) {
    if (offset >= SPMI_CHNL_TABLE && offset < SPMI_CHNL_TABLE + 4 * 256) {
        return table_[(offset - SPMI_CHNL_TABLE) / 4];
    }
    if (offset >= SPMI_IRQ_STATUS && offset < SPMI_IRQ_STATUS + 4 * SPMI_IRQ_WORDS) {
        return irq_[(offset - SPMI_IRQ_STATUS) / 4];
    }
    space_address at;
    if (command_space(offset, &at)) {
        page& p = page_at(at.write_space ? 0 : 1, at.channel, at.owner);
        switch (at.reg) {
            case SPMI_STATUS:
                return busy ? 0 : p.status;
            case SPMI_RDATA0:
                return p.rdata[0];
            case SPMI_RDATA1:
                return p.rdata[1];
            default:
                break;
        }
    }
    throw bus_fault(base + offset, false, "no such pmic arbiter register");
}

void spmi_pmic::write32(uint32_t offset, uint32_t value) {
    space_address at;
    if (command_space(offset, &at)) {
        page& p = page_at(at.write_space ? 0 : 1, at.channel, at.owner);
        switch (at.reg) {
            case SPMI_CMD:
                command(at.write_space, at.channel, at.owner, value, p);
                return;
            case SPMI_WDATA0:
                p.wdata[0] = value;
                return;
            case SPMI_WDATA1:
                p.wdata[1] = value;
                return;
            default:
                break;
        }
    }
    throw bus_fault(base + offset, true, "no such pmic arbiter register");
}

}  // namespace sim
