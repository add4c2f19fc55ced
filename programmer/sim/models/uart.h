// The debug UART's transmitter: collects what the programmer sends, and can echo it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "programmer/sim/bus.h"

namespace sim {

class uart : public device {
  public:
    const char* name() const override { return "uart"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;
    void reset() override { enabled_ = false; }

    std::string output;
    FILE* echo = nullptr;  // also written here when set

    // Faults: transmitter held off (nothing listens); never ready for the next byte.
    bool tx_held = false;
    bool tx_stuck = false;

  private:
    bool enabled_ = false;
};

}  // namespace sim
