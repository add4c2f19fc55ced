#include "programmer/platform/timer.h"

#include "programmer/hw/cpu.h"
#include "programmer/hw/reg.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/timer_regs.h"

namespace {

// Far more reads than a settling counter needs; a counter still torn after these is broken.
constexpr int sleep_read_attempts = 16;
// Polls of the compare frame with the counter standing still before the wait is declared dead.
constexpr uint32_t stall_polls = 10000;
// The longest single compare: whole seconds are split so the tick count never nears 2^63.
constexpr uint32_t max_wait_us = 1000000;

void wait_ticks(uint64_t ticks) {
    const uint64_t target = boot_sys_counter_read() + ticks;
    hw::write32(SYS_CNT_CVAL_LO, static_cast<uint32_t>(target));
    hw::write32(SYS_CNT_CVAL_HI, static_cast<uint32_t>(target >> 32));
    hw::write32(SYS_CNT_CTL, SYS_CNT_CTL_EN);
    uint64_t last = boot_sys_counter_read();
    uint32_t still = 0;
    while ((hw::read32(SYS_CNT_CTL) & SYS_CNT_CTL_REACHED) == 0) {
        const uint64_t now = boot_sys_counter_read();
        if (now >= target) {
            break;
        }
        if (now == last) {
            if (++still >= stall_polls) {
                hw::write32(SYS_CNT_CTL, 0);
                // Inside the error handler a dead counter must not start another error: the
                // handler is already on its way to the reset, which only waits to let the PMIC
                // settle.
                if (main_ctl.error_nesting != 0) {
                    return;
                }
                boot_raise(BOOT_TIMER_FILE, BOOT_TIMER_LINE_STALLED,
                           BOOT_ERR_MOD_TIMER | BOOT_TIMER_ERR_STALLED);
            }
        } else {
            still = 0;
            last = now;
        }
        hw::cpu_relax();
    }
    hw::write32(SYS_CNT_CTL, 0);
}

}  // namespace

uint32_t boot_timer_init() {
    hw::write32(SYS_CNT_CR, SYS_CNT_CR_EN);
    if ((hw::read32(SYS_CNT_CR) & SYS_CNT_CR_EN) == 0) {
        return BOOT_TIMER_ERR_NOT_RUNNING;
    }
    if (hw::read32(SYS_CNT_FRQ) != SYS_CNT_HZ) {
        return BOOT_TIMER_ERR_NOT_RUNNING;
    }
    return 0;
}

bool boot_sleep_counter_try_read(uint32_t* ticks) {
    uint32_t prev = hw::read32(SLEEP_CLK_COUNT);
    for (int i = 0; i < sleep_read_attempts; ++i) {
        const uint32_t cur = hw::read32(SLEEP_CLK_COUNT);
        if (cur == prev) {
            *ticks = cur;
            return true;
        }
        prev = cur;
    }
    return false;
}

uint32_t boot_sleep_counter_read() {
    uint32_t ticks = 0;
    if (!boot_sleep_counter_try_read(&ticks)) {
        boot_raise(BOOT_TIMER_FILE, BOOT_TIMER_LINE_UNSTABLE,
                   BOOT_ERR_MOD_TIMER | BOOT_TIMER_ERR_UNSTABLE);
    }
    return ticks;
}

uint64_t boot_sys_counter_read() {
    // High, low, high: a carry between the halves shows as a changed high word, and the next
    // try cannot meet another carry.
    uint32_t hi = hw::read32(SYS_CNT_CV_HI);
    uint32_t lo = hw::read32(SYS_CNT_CV_LO);
    const uint32_t hi2 = hw::read32(SYS_CNT_CV_HI);
    if (hi2 != hi) {
        hi = hi2;
        lo = hw::read32(SYS_CNT_CV_LO);
    }
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

void boot_busywait(uint32_t us) {
    // 19.2 ticks per microsecond.
    // One tick more than the rounded-up count: the wait may start part-way into a tick.
    wait_ticks((static_cast<uint64_t>(us) * 96 + 4) / 5 + 1);
}

void boot_sleep_s(uint32_t seconds) {
    for (uint32_t i = 0; i < seconds; ++i) {
        boot_busywait(max_wait_us);
    }
}
