#include "programmer/sim/models/smem.h"

#include <cstring>

#include "programmer/platform/smem/smem.h"
#include "programmer/platform/smem/smem_regs.h"
#include "programmer/sim/chip.h"
#include "programmer/sim/events.h"
#include "programmer/sim/models/reset.h"

namespace sim {

uint32_t hw_mutex::owner(uint32_t lock) const {
    const auto it = owner_.find(lock);
    return it == owner_.end() ? 0 : it->second;
}

uint32_t hw_mutex::read32(uint32_t offset) {
    if (offset % SMEM_MUTEX_STRIDE != 0 || offset / SMEM_MUTEX_STRIDE >= SMEM_MUTEX_LOCKS) {
        throw bus_fault(SMEM_MUTEX_BASE + offset, false, "no such mutex register");
    }
    return owner(offset / SMEM_MUTEX_STRIDE);
}

void hw_mutex::write32(uint32_t offset, uint32_t value) {
    if (offset % SMEM_MUTEX_STRIDE != 0 || offset / SMEM_MUTEX_STRIDE >= SMEM_MUTEX_LOCKS) {
        throw bus_fault(SMEM_MUTEX_BASE + offset, true, "no such mutex register");
    }
    const uint32_t lock = offset / SMEM_MUTEX_STRIDE;
    const uint32_t held = owner(lock);
    if (value == 0) {
        if (held == SMEM_MUTEX_PROC_ID) {
            owner_.erase(lock);  // only the holder frees a lock
        }
    } else if (held == 0) {
        owner_[lock] = value;
        ++takes;
    }
}

void leave_shared_memory(chip& c, reset_block& reset) {
    using f = smem_fixture;
    auto* region = static_cast<uint8_t*>(c.bus().memory(f::base, f::size));
    std::memset(region, 0, f::size);
    auto* info = static_cast<uint32_t*>(c.bus().memory(f::info_record, 12));
    info[0] = SMEM_INFO_MAGIC;
    info[1] = f::size;
    info[2] = f::base;
    reset.set_reg(SMEM_INFO_PTR_LO, f::info_record);
    reset.set_reg(SMEM_INFO_PTR_HI, 0);

    // Where the fixed-item layout puts the heap information and the version words.
    constexpr uint32_t heap_at = 64;
    constexpr uint32_t version_at = 8048;
    auto* heap = reinterpret_cast<smem_heap_info*>(region + heap_at);
    *heap = {1, f::heap_start, f::size - f::heap_start, 0};
    // The modem came up before and set its version word.
    reinterpret_cast<uint32_t*>(region + version_at)[0] = f::modem_version;
}

}  // namespace sim
