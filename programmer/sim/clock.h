// The one virtual clock of the emulated chip. Every counter model reads it; busy-waits advance it.
#pragma once

#include <cstdint>

namespace sim {

class clock {
  public:
    uint64_t now_ns() const { return now_ns_; }
    void advance_ns(uint64_t ns) { now_ns_ += ns; }
    void advance_us(uint64_t us) { now_ns_ += us * 1000; }
    void reset() { now_ns_ = 0; }

  private:
    uint64_t now_ns_ = 0;
};

}  // namespace sim
