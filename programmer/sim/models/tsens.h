// The die temperature sensors: a temperature per sensor, valid once the block runs.
#pragma once

#include <cstdint>
#include <deque>

#include "programmer/sim/bus.h"

namespace sim {

class tsens : public device {
  public:
    static constexpr uint32_t sensors = 5;

    const char* name() const override { return "temperature sensor"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;
    void reset() override { enabled_ = false; }

    // Tenths of a degree per sensor.
    int16_t deci_c[sensors] = {350, 352, 348, 351, 349};
    // A temperature that sensor 0 reports for its next reads, one per full scan of all sensors,
    // before it returns to deci_c[0] (a die that cools or warms as the boot waits).
    std::deque<int16_t> sensor0_script;
    // Fault: no sensor ever gives a valid reading.
    bool never_valid = false;
    uint32_t scans = 0;

  private:
    bool enabled_ = false;
};

}  // namespace sim
