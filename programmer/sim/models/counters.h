// The two counters: the 32768 Hz sleep counter and the 19.2 MHz system counter with its compare
// frame. Both derive from the one virtual clock.
#pragma once

#include <cstdint>

#include "programmer/sim/bus.h"
#include "programmer/sim/clock.h"

namespace sim {

class sleep_counter : public device {
  public:
    explicit sleep_counter(sim::clock& clk) : clock_(clk) {}
    const char* name() const override { return "sleep counter"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;

    uint32_t ticks() const;

    // Faults: reads never agree twice in a row (a torn counter); a fixed offset added to the
    // count (to reach the logger's limits without waiting).
    bool unstable = false;
    uint32_t tick_offset = 0;

  private:
    sim::clock& clock_;
    uint32_t flip_ = 0;
};

class sys_counter : public device {
  public:
    explicit sys_counter(sim::clock& clk) : clock_(clk) {}
    const char* name() const override { return "system counter"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;
    void reset() override;

    uint64_t count() const;

    // Runs from power-on. Faults: the counter is stopped and refuses to start; it reports a
    // wrong frequency; it stops counting.
    void set_refuse_enable() {
        refuse_enable_ = true;
        frozen_ = count();
        enabled_ = false;
    }
    uint32_t frequency = 19200000;
    bool stalled = false;

  private:
    sim::clock& clock_;
    bool refuse_enable_ = false;
    bool enabled_ = true;
    uint64_t base_ns_ = 0;  // virtual time at which counting began
    uint64_t frozen_ = 0;
    uint64_t cval_ = 0;
    uint32_t ctl_ = 0;
};

}  // namespace sim
