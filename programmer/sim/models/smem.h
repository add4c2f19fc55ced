// Shared memory as an earlier boot stage leaves it: the boot information record that gives the
// region's base and size, the heap information, the version words of the processors that came
// up before, and the hardware mutex that guards the heap among them.
#pragma once

#include <cstdint>
#include <map>

#include "programmer/sim/bus.h"

namespace sim {

class chip;
class reset_block;

class hw_mutex : public device {
  public:
    const char* name() const override { return "hardware mutex"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;
    void reset() override { owner_.clear(); }

    // Fault: another processor holds `lock` (its id reads back) until it is released here.
    void hold_by_other(uint32_t lock, uint32_t proc = 3) { owner_[lock] = proc; }
    void release(uint32_t lock) { owner_.erase(lock); }
    uint32_t owner(uint32_t lock) const;
    unsigned takes = 0;  // locks taken by the programmer

  private:
    std::map<uint32_t, uint32_t> owner_;
};

struct smem_fixture {
    static constexpr uint32_t info_record = 0x8603000;  // in shared IMEM, past what start-up fills
    static constexpr uint32_t base = 0x86300000;
    static constexpr uint32_t size = 0x100000;
    static constexpr uint32_t heap_start = 8600;  // after the fixed items (ids 0-8)
    static constexpr uint32_t modem_version = 0x000b0002;
};

// Writes the region and the record, and points the boot-information words at the record.
void leave_shared_memory(chip& c, reset_block& reset);

}  // namespace sim
