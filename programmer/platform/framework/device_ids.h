// Device ids and names of this board's drivers in the property blob and the driver list. The
// ids are this board's own; device 0 holds the list every device shares.
#pragma once

#include <cstdint>

inline constexpr uint32_t DEVICE_ID_SHARED = 0;
inline constexpr uint32_t DEVICE_ID_SPMI = 0x2001001;
inline constexpr uint32_t DEVICE_ID_PMIC_COMMON = 0x2001002;
inline constexpr uint32_t DEVICE_ID_PMIC_TARGET = 0x2001003;

inline constexpr const char* DEVICE_NAME_SPMI = "KIVDEVICEID_SPMI_DEVICE";
inline constexpr const char* DEVICE_NAME_PMIC_COMMON = "/boot/pmic/com";
// The directory of the PMIC pair this board carries (the chip maker's per-model directories are
// configured per target).
inline constexpr const char* DEVICE_NAME_PMIC_TARGET = "/boot/pmic/board";
