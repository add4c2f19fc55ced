// Timers and delays: the sleep counter, and busy-waits on the 19.2 MHz system counter.
#pragma once

#include <cstdint>

inline constexpr const char* BOOT_TIMER_FILE = "boot_timer.c";
// Reasons under the timer module byte when a counter stops answering.
inline constexpr uint32_t BOOT_TIMER_ERR_NOT_RUNNING = 1;
inline constexpr uint32_t BOOT_TIMER_ERR_STALLED = 2;
inline constexpr uint32_t BOOT_TIMER_ERR_UNSTABLE = 3;
inline constexpr uint32_t BOOT_TIMER_LINE_STALLED = 62;
inline constexpr uint32_t BOOT_TIMER_LINE_UNSTABLE = 97;

// Starts the system counter: 0 on success, else the reason it does not run.
uint32_t boot_timer_init();

// A safe sleep-counter value (two equal reads). False when the counter never settles.
bool boot_sleep_counter_try_read(uint32_t* ticks);
// As above; a counter that never settles is fatal.
uint32_t boot_sleep_counter_read();

uint64_t boot_sys_counter_read();

// Busy-waits at least `us` microseconds on the system counter. A counter that stops moving is
// fatal rather than a hang.
void boot_busywait(uint32_t us);
// Waits whole seconds.
void boot_sleep_s(uint32_t seconds);
