// The emulated chip: one bus, one clock, one core and the block models behind them. The hw
// seams of the host build reach the chip that is current (one per process at a time).
#pragma once

#include <memory>
#include <vector>

#include "programmer/sim/bus.h"
#include "programmer/sim/clock.h"
#include "programmer/sim/cpu.h"

namespace sim {

class chip {
  public:
    // The newest chip becomes current; destroying it makes the one before current again.
    chip();
    ~chip();
    chip(const chip&) = delete;
    chip& operator=(const chip&) = delete;

    static chip& current();  // bus_fault-free access for the seams; aborts when none exists
    static bool exists();

    sim::bus& bus() { return bus_; }
    sim::clock& clock() { return clock_; }
    sim::cpu& cpu() { return cpu_; }

    // Takes ownership of a model and attaches it at [base, base + size).
    template <typename T>
    T& add(uint32_t base, uint32_t size, std::unique_ptr<T> model) {
        T& ref = *model;
        bus_.attach(base, size, &ref);
        owned_.push_back(std::move(model));
        return ref;
    }
    // Power-on state again for every model and the core (the chip's reset). Memory keeps its
    // content and the virtual clock keeps running, as they do across a warm reset.
    void reset();

  private:
    sim::bus bus_;
    sim::clock clock_;
    sim::cpu cpu_;
    std::vector<std::unique_ptr<device>> owned_;
    chip* previous_ = nullptr;
};

}  // namespace sim
