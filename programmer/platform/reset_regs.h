// Register facts of reset and power-off.
#pragma once

#include <cstdint>

inline constexpr uint32_t PS_HOLD_REG = 0x4ab000;  // writing 0 drops PS_HOLD
inline constexpr uint32_t RESET_CTL_REG = 0x1814000;
inline constexpr uint32_t RESET_CTL_KEEP = 0x1bfffff;  // clears bit 22 before a reset
inline constexpr uint32_t RESET_STATUS_REG = 0x1815008;
inline constexpr uint32_t RESET_STATUS_KEEP = 0x2f;
inline constexpr uint32_t RESET_VECTOR_REG = 0xb110004;
inline constexpr uint32_t BOOT_MISC_DLOAD_MASK = 0xf;  // in BOOT_MISC_REG
inline constexpr uint32_t BOOT_MISC_DLOAD = 1;
