// The fuse block: read-only rows of 32 bits, all unblown (0) unless a row is set. Other block
// owners add their rows with set_row; a row can be made to fault for the read-error paths.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "programmer/sim/bus.h"

namespace sim {

class fuses : public device {
  public:
    static constexpr uint32_t base = 0xa0000;
    static constexpr uint32_t size = 0x10000;

    const char* name() const override { return "fuses"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;

    void set_row(uint32_t addr, uint32_t value) { rows_[addr] = value; }
    uint32_t row(uint32_t addr) const;
    // Reads of `addr` are refused with a bus fault (a fuse read the hardware fails).
    void fail_row(uint32_t addr) { failing_.insert(addr); }

    // A register inside the block that is not a plain row (e.g. a read-status register). An
    // empty write function makes it read-only.
    void add_register(uint32_t addr, std::function<uint32_t()> read,
                      std::function<void(uint32_t)> write = {}) {
        special_[addr] = {std::move(read), std::move(write)};
    }

  private:
    struct special {
        std::function<uint32_t()> read;
        std::function<void(uint32_t)> write;
    };
    std::map<uint32_t, special> special_;
    std::map<uint32_t, uint32_t> rows_;
    std::set<uint32_t> failing_;
};

}  // namespace sim
