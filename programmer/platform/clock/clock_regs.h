// Register facts of the global clock controller. The bus-fabric registers and the two pre-DDR
// root clock generators are the chip's documented ones; the PLL, the SPMI, USB and UART clocks
// and the register layout inside a PLL and an RCG are this board's own.
#pragma once

#include <cstdint>

inline constexpr uint32_t GCC_BASE = 0x1816000;  // after the reset-control pages
inline constexpr uint32_t GCC_SIZE = 0x4a000;

// Pre-DDR bus fabric.
inline constexpr uint32_t GCC_FABRIC_CFG = 0x1836004;
inline constexpr uint32_t GCC_FABRIC_DIV = 0x1845004;
inline constexpr uint32_t GCC_FABRIC_DIV2 = 0x1845008;
inline constexpr uint32_t GCC_FABRIC_MUX = 0x1831018;
inline constexpr uint32_t GCC_FABRIC_BRANCH_A = 0x1832020;
inline constexpr uint32_t GCC_FABRIC_BRANCH_B = 0x1831014;
inline constexpr uint32_t GCC_FABRIC_VOTE_A = 0x1832038;
inline constexpr uint32_t GCC_FABRIC_VOTE_B = 0x183203c;
inline constexpr uint32_t GCC_PRE_DDR_RCG_A = 0x1832024;
inline constexpr uint32_t GCC_PRE_DDR_RCG_B = 0x1831028;

// A PLL: mode word (bit 0 output enable, bit 1 bypass off, bit 2 reset off, bit 31 locked), then
// L value and configuration.
inline constexpr uint32_t GCC_PLL_STRIDE = 0x1000;
inline constexpr uint32_t gcc_pll_base(uint32_t source) {
    return 0x1820000 + source * GCC_PLL_STRIDE;
}
inline constexpr uint32_t GCC_PLL_MODE = 0x0;
inline constexpr uint32_t GCC_PLL_L_VAL = 0x4;
inline constexpr uint32_t GCC_PLL_CONFIG = 0x8;
inline constexpr uint32_t GCC_PLL_ENABLE_BITS = 0x7;
inline constexpr uint32_t GCC_PLL_LOCKED = 1u << 31;
inline constexpr uint32_t GCC_PLL_COUNT = 8;  // source ids 0-7; source 0 is the crystal

// An RCG: command (bit 0 update), then configuration (bits 0-4 divider, 8-10 source select,
// 12-15 mode), M, N and not-D.
inline constexpr uint32_t GCC_RCG_CMD = 0x0;
inline constexpr uint32_t GCC_RCG_CFG = 0x4;
inline constexpr uint32_t GCC_RCG_M = 0x8;
inline constexpr uint32_t GCC_RCG_N = 0xc;
inline constexpr uint32_t GCC_RCG_D = 0x10;
inline constexpr uint32_t GCC_RCG_UPDATE = 1u << 0;
inline constexpr uint32_t gcc_rcg_cfg(uint32_t select, uint32_t divider, uint32_t mode) {
    return (divider & 0x1f) | ((select & 7) << 8) | ((mode & 0xf) << 12);
}

// A branch: bit 0 enable, bit 31 reads 1 while the clock is off.
inline constexpr uint32_t GCC_BRANCH_ENABLE = 1u << 0;
inline constexpr uint32_t GCC_BRANCH_OFF = 1u << 31;

inline constexpr uint32_t GCC_SPMI_SER_CBCR = 0x1828000;
inline constexpr uint32_t GCC_SPMI_AHB_CBCR = 0x1828004;
inline constexpr uint32_t GCC_UART_CORE_CBCR = 0x1829000;
inline constexpr uint32_t GCC_UART_AHB_CBCR = 0x1829004;
inline constexpr uint32_t GCC_USB_BCR = 0x182a000;  // bit 0: USB core held in reset
inline constexpr uint32_t GCC_USB_BCR_RESET = 1u << 0;
