// Die temperature sensors and the boot temperature check.
#pragma once

#include <cstdint>

inline constexpr const char* BOOT_TSENS_FILE = "boot_tsens.c";
inline constexpr uint32_t TSENS_OK = 0;
inline constexpr uint32_t TSENS_ERR_NOT_READY = 1;
inline constexpr uint32_t TSENS_TOO_HOT = 3;
inline constexpr uint32_t TSENS_TOO_COLD = 4;
// Safe boot range, tenths of a degree Celsius.
inline constexpr int32_t TSENS_BOOT_MAX_DECI_C = 1000;
inline constexpr int32_t TSENS_BOOT_MIN_DECI_C = -300;
inline constexpr uint32_t TSENS_LINE_READ_TIMEOUT = 61;

// Starts the sensors: 0, or TSENS_ERR_NOT_READY when no reading appears.
uint32_t tsens_init();
// Reads every sensor: TSENS_OK, TSENS_TOO_HOT or TSENS_TOO_COLD. A sensor that stops giving
// readings is fatal.
uint32_t tsens_boot_check();
