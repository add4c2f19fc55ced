// The random-number block: one word per data read, with a ready bit and a lockable
// configuration.
#pragma once

#include <cstdint>
#include <vector>

#include "programmer/sim/bus.h"

namespace sim {

class prng : public device {
  public:
    const char* name() const override { return "random-number generator"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;
    void reset() override;

    // Words handed out, in order; when they run out a fixed generator continues.
    std::vector<uint32_t> words;
    uint32_t data_reads = 0;
    uint32_t config = 0;
    uint32_t control = 0;

    // Faults: configuration locked; configuration never writable; no word ever ready.
    bool locked = false;
    bool never_writable = false;
    bool never_ready = false;

  private:
    uint32_t state_ = 0x2545f491;
};

}  // namespace sim
