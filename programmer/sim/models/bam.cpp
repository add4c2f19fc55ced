#include "programmer/sim/models/bam.h"

#include "programmer/sim/events.h"

namespace sim {

namespace {

uint32_t load32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

void bam_model::reset() {
    ctrl_ = 0;
    for (pipe& p : pipes_) {
        bam_peer* peer = p.peer;
        p = pipe{};
        p.peer = peer;
    }
}

uint32_t bam_model::read32(uint32_t offset) {
    switch (offset) {
        case bam_regs::ctrl:
            return ctrl_;
        case bam_regs::revision:
            return 0x00000001;
        case bam_regs::num_pipes:
            return bam_regs::pipe_count;
        default:
            break;
    }
    if (offset < bam_regs::pipe_base(0)) {
        throw bus_fault(bam_regs::crypto_base + offset, false, "bam: no such register");
    }
    const uint32_t index = (offset - bam_regs::pipe_base(0)) / 0x1000;
    const uint32_t reg = offset & 0xFFF;
    if (index >= pipes_.size()) {
        throw bus_fault(bam_regs::crypto_base + offset, false, "bam: no such pipe");
    }
    const pipe& p = pipes_[index];
    switch (reg) {
        case bam_regs::p_ctrl:
            return p.ctrl;
        case bam_regs::p_status:
            return p.status;
        case bam_regs::p_fifo_addr:
            return p.fifo_addr;
        case bam_regs::p_fifo_size:
            return p.fifo_size;
        case bam_regs::p_event:
            return p.event;
        case bam_regs::p_sw_offset:
            return p.sw_offset;
        case bam_regs::p_reset:
            return 0;
        default:
            throw bus_fault(bam_regs::crypto_base + offset, false, "bam: no such pipe register");
    }
}

void bam_model::write32(uint32_t offset, uint32_t value) {
    if (offset == bam_regs::ctrl) {
        if (value & bam_regs::ctrl_reset) {
            reset();
            return;
        }
        ctrl_ = value & bam_regs::ctrl_enable;
        return;
    }
    if (offset < bam_regs::pipe_base(0)) {
        throw bus_fault(bam_regs::crypto_base + offset, true, "bam: read-only or no register");
    }
    const uint32_t index = (offset - bam_regs::pipe_base(0)) / 0x1000;
    const uint32_t reg = offset & 0xFFF;
    if (index >= pipes_.size()) {
        throw bus_fault(bam_regs::crypto_base + offset, true, "bam: no such pipe");
    }
    pipe& p = pipes_[index];
    switch (reg) {
        case bam_regs::p_ctrl:
            p.ctrl = value & (bam_regs::p_ctrl_enable | bam_regs::p_ctrl_dir_out);
            break;
        case bam_regs::p_reset:
            if (value & 1) {
                bam_peer* peer = p.peer;
                bool stalled = p.stalled;
                p = pipe{};
                p.peer = peer;
                p.stalled = stalled;
            }
            break;
        case bam_regs::p_status:
            p.status &= ~value;
            break;
        case bam_regs::p_fifo_addr:
            p.fifo_addr = value;
            break;
        case bam_regs::p_fifo_size:
            p.fifo_size = value;
            break;
        case bam_regs::p_event:
            p.event = value;
            run(index);
            break;
        default:
            throw bus_fault(bam_regs::crypto_base + offset, true, "bam: no such pipe register");
    }
}

void bam_model::run(uint32_t index) {
    pipe& p = pipes_[index];
    if ((ctrl_ & bam_regs::ctrl_enable) == 0 || (p.ctrl & bam_regs::p_ctrl_enable) == 0 ||
        p.stalled) {
        return;  // descriptors wait; the driver's poll runs out
    }
    if (p.fifo_size < bam_regs::desc_size || p.fifo_size % bam_regs::desc_size != 0 ||
        p.event >= p.fifo_size || p.event % bam_regs::desc_size != 0) {
        p.status |= bam_regs::p_status_error;
        return;
    }
    while (p.sw_offset != p.event) {
        bool good = !p.fail_next && p.peer != nullptr;
        p.fail_next = false;
        descriptor d{index, 0, 0, 0};
        try {
            const auto* raw = static_cast<const uint8_t*>(
                bus_.memory(p.fifo_addr + p.sw_offset, bam_regs::desc_size));
            d.addr = load32(raw);
            uint32_t w1 = load32(raw + 4);
            d.size = static_cast<uint16_t>(w1);
            d.flags = static_cast<uint16_t>(w1 >> 16);
            if (good) {
                const auto* data = static_cast<const uint8_t*>(bus_.memory(d.addr, d.size));
                good = d.size != 0 && p.peer->bam_data(index, data, d.size);
            }
        } catch (const bus_fault&) {
            good = false;  // the BAM reports a bus error on the pipe instead
        }
        p.sw_offset = (p.sw_offset + bam_regs::desc_size) % p.fifo_size;
        if (!good) {
            p.status |= bam_regs::p_status_error;
            return;
        }
    }
}

}  // namespace sim
