// Register facts of the two counters the programmer times itself with.
#pragma once

#include <cstdint>

// 32768 Hz sleep counter: one free-running 32-bit count. It is clocked apart from the bus, so a
// read can catch it mid-update: two equal reads in a row are a safe value.
inline constexpr uint32_t SLEEP_CLK_COUNT = 0x4a3000;
inline constexpr uint32_t SLEEP_CLK_HZ = 32768;

// 19.2 MHz system counter with one compare frame.
inline constexpr uint32_t SYS_CNT_BASE = 0x4a1000;
inline constexpr uint32_t SYS_CNT_CR = SYS_CNT_BASE + 0x00;  // bit 0: counting enabled
inline constexpr uint32_t SYS_CNT_CV_LO = SYS_CNT_BASE + 0x08;
inline constexpr uint32_t SYS_CNT_CV_HI = SYS_CNT_BASE + 0x0c;
inline constexpr uint32_t SYS_CNT_FRQ = SYS_CNT_BASE + 0x10;      // counter frequency in Hz
inline constexpr uint32_t SYS_CNT_CVAL_LO = SYS_CNT_BASE + 0x20;  // compare value
inline constexpr uint32_t SYS_CNT_CVAL_HI = SYS_CNT_BASE + 0x24;
inline constexpr uint32_t SYS_CNT_CTL = SYS_CNT_BASE + 0x2c;  // bit 0 enable, bit 2 reached
inline constexpr uint32_t SYS_CNT_SIZE = 0x1000;
inline constexpr uint32_t SYS_CNT_CR_EN = 1u << 0;
inline constexpr uint32_t SYS_CNT_CTL_EN = 1u << 0;
inline constexpr uint32_t SYS_CNT_CTL_REACHED = 1u << 2;
inline constexpr uint32_t SYS_CNT_HZ = 19200000;
