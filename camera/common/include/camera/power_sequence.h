// Power-up and power-down sequences that the framework runs for a sensor or a camera module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace lumetra {

enum PowerType : uint32_t { kPowerClock = 0, kPowerGpio = 1, kPowerRegulator = 2 };
constexpr uint32_t kGpioLow = 0;
constexpr uint32_t kGpioHigh = 2;
constexpr uint32_t kClockOff = 0;
constexpr uint32_t kMclkRate = 24000000;

struct PowerEntry {
    uint32_t type;
    uint32_t index;
    uint32_t config;
    uint32_t delayMs;
};

constexpr size_t kPowerEntries = 12;
struct PowerSequence {
    PowerEntry entries[kPowerEntries];
    uint32_t count;

    void add(uint32_t type, uint32_t index, uint32_t config, uint32_t delayMs) {
        if (count < kPowerEntries) {
            entries[count++] = PowerEntry{type, index, config, delayMs};
        }
    }
};
static_assert(sizeof(PowerEntry) == 16);
static_assert(sizeof(PowerSequence) == 196);
static_assert(offsetof(PowerSequence, count) == 192);

// A module's sequence, written as its table of steps in the order the framework runs them.
inline PowerSequence powerSequence(std::initializer_list<PowerEntry> steps) {
    PowerSequence s{};
    for (const PowerEntry& e : steps) {
        s.add(e.type, e.index, e.config, e.delayMs);
    }
    return s;
}

}  // namespace lumetra
