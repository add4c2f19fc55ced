// Model of the BAM in front of the crypto engine: pipes with descriptor FIFOs in the chip's
// memory. Writing a pipe's event register hands the new descriptors to the peer block at once;
// fault injection can stall a pipe or fail its next descriptor.
#pragma once

#include <cstdint>
#include <vector>

#include "programmer/security/bam_regs.h"
#include "programmer/sim/bus.h"

namespace sim {

// The block a pipe moves data to; false marks the descriptor as failed.
class bam_peer {
  public:
    virtual ~bam_peer() = default;
    virtual bool bam_data(uint32_t pipe, const uint8_t* data, uint32_t len) = 0;
};

class bam_model : public device {
  public:
    struct descriptor {
        uint32_t pipe;
        uint32_t addr;
        uint16_t size;
        uint16_t flags;
    };

    explicit bam_model(sim::bus& bus) : bus_(bus) {}

    const char* name() const override { return "bam"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;
    void reset() override;

    void connect(uint32_t pipe, bam_peer* peer) { pipes_.at(pipe).peer = peer; }

    // Fault injection.
    void stall(uint32_t pipe, bool on) { pipes_.at(pipe).stalled = on; }
    void fail_next(uint32_t pipe) { pipes_.at(pipe).fail_next = true; }

  private:
    struct pipe {
        uint32_t ctrl = 0;
        uint32_t status = 0;
        uint32_t fifo_addr = 0;
        uint32_t fifo_size = 0;
        uint32_t event = 0;
        uint32_t sw_offset = 0;
        bam_peer* peer = nullptr;
        bool stalled = false;
        bool fail_next = false;
    };

    void run(uint32_t index);

    sim::bus& bus_;
    uint32_t ctrl_ = 0;
    std::vector<pipe> pipes_ = std::vector<pipe>(bam_regs::pipe_count);
};

}  // namespace sim
