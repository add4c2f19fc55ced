// Register facts of the die temperature sensor block.
#pragma once

#include <cstdint>

inline constexpr uint32_t TSENS_BASE = 0x4a9000;
inline constexpr uint32_t TSENS_SIZE = 0x1000;
inline constexpr uint32_t TSENS_CTRL = TSENS_BASE + 0x00;  // bit 0: sensors running
inline constexpr uint32_t TSENS_CTRL_EN = 1u << 0;
inline constexpr uint32_t TSENS_SENSORS = 5;
// Per sensor: bits 0-15 temperature in tenths of a degree (signed), bit 16 a valid reading.
inline constexpr uint32_t tsens_status(uint32_t i) {
    return TSENS_BASE + 0x30 + 4 * i;
}
inline constexpr uint32_t TSENS_STATUS_VALID = 1u << 16;
