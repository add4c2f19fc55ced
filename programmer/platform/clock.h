// Clock driver entry points the start-up calls. The PLL, RCG and branch programming of the
// clock controller is not built yet: apart from the DDR-frequency fuse check these only answer
// success for the levels the programmer uses.
#pragma once

#include <cstdint>

inline constexpr const char* CLOCK_FILE = "ClockSBL";
inline constexpr uint32_t CLOCK_DDR_FUSE_LINE = 510;
inline constexpr uint32_t CLOCK_DDR_FUSE_BITS = 0x180;
inline constexpr uint32_t CLOCK_MAX_LEVEL = 4;

// Before anything else in the main control.
void clock_pre_init();
// The hardware initialisation's clock step.
void clock_init();
// 1 on success, 0 on failure.
uint32_t clock_pre_ddr_init(uint32_t max_level);
uint32_t clock_init_level(uint32_t first, uint32_t last);
