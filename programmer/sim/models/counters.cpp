#include "programmer/sim/models/counters.h"

#include "programmer/platform/timer_regs.h"
#include "programmer/sim/events.h"

namespace sim {

uint32_t sleep_counter::ticks() const {
    return static_cast<uint32_t>(clock_.now_ns() * SLEEP_CLK_HZ / 1000000000ull) + tick_offset;
}

uint32_t sleep_counter::read32(uint32_t offset) {
    if (offset != 0) {
        throw bus_fault(SLEEP_CLK_COUNT + offset, false, "no such sleep-counter register");
    }
    if (unstable) {
        return ticks() + (flip_++ & 1);
    }
    return ticks();
}

void sleep_counter::write32(uint32_t offset, uint32_t) {
    throw bus_fault(SLEEP_CLK_COUNT + offset, true, "the sleep counter is read-only");
}

void sys_counter::reset() {
    enabled_ = !refuse_enable_;
    base_ns_ = clock_.now_ns();
    frozen_ = 0;
    cval_ = 0;
    ctl_ = 0;
}

uint64_t sys_counter::count() const {
    if (!enabled_) {
        return frozen_;
    }
    if (stalled) {
        return frozen_;
    }
    // 19.2 ticks per microsecond: 96 per 5000 ns.
    return frozen_ + (clock_.now_ns() - base_ns_) * 96 / 5000;
}

uint32_t sys_counter::read32(uint32_t offset) {
    const uint32_t addr = SYS_CNT_BASE + offset;
    switch (addr) {
        case SYS_CNT_CR:
            return enabled_ ? SYS_CNT_CR_EN : 0;
        case SYS_CNT_CV_LO:
            return static_cast<uint32_t>(count());
        case SYS_CNT_CV_HI:
            return static_cast<uint32_t>(count() >> 32);
        case SYS_CNT_FRQ:
            return frequency;
        case SYS_CNT_CVAL_LO:
            return static_cast<uint32_t>(cval_);
        case SYS_CNT_CVAL_HI:
            return static_cast<uint32_t>(cval_ >> 32);
        case SYS_CNT_CTL: {
            if ((ctl_ & SYS_CNT_CTL_EN) == 0) {
                return ctl_;
            }
            // The core would spin until the compare value; on one polled core nothing else can
            // happen meanwhile, so the clock moves straight there.
            if (enabled_ && !stalled && count() < cval_) {
                const uint64_t ticks = cval_ - count();
                clock_.advance_ns((ticks * 5000 + 95) / 96);
            }
            return count() >= cval_ ? (ctl_ | SYS_CNT_CTL_REACHED) : ctl_;
        }
        default:
            throw bus_fault(addr, false, "no such system-counter register");
    }
}

void sys_counter::write32(uint32_t offset, uint32_t value) {
    const uint32_t addr = SYS_CNT_BASE + offset;
    switch (addr) {
        case SYS_CNT_CR:
            if ((value & SYS_CNT_CR_EN) && !enabled_ && !refuse_enable_) {
                enabled_ = true;
                base_ns_ = clock_.now_ns();
            } else if ((value & SYS_CNT_CR_EN) == 0 && enabled_) {
                frozen_ = count();
                enabled_ = false;
            }
            return;
        case SYS_CNT_CVAL_LO:
            cval_ = (cval_ & ~0xffffffffull) | value;
            return;
        case SYS_CNT_CVAL_HI:
            cval_ = (cval_ & 0xffffffffull) | (uint64_t{value} << 32);
            return;
        case SYS_CNT_CTL:
            ctl_ = value & SYS_CNT_CTL_EN;
            return;
        default:
            throw bus_fault(addr, true, "no such system-counter register");
    }
}

}  // namespace sim
