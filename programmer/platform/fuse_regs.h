// Fuse rows the platform reads (the fuse block spans FUSE_BASE .. FUSE_BASE + FUSE_SIZE).
#pragma once

#include <cstdint>

inline constexpr uint32_t FUSE_BASE = 0xa0000;
inline constexpr uint32_t FUSE_SIZE = 0x10000;
inline constexpr uint32_t FUSE_DDR_FREQ_LIMIT = 0xa0164;  // bits 0x180: no DDR frequency limit
inline constexpr uint32_t FUSE_ABORT_CFG = 0xa6010;       // low four bits >= 2: unmask aborts
inline constexpr uint32_t FUSE_BOOT_CONFIG = 0xa602c;     // low 10 bits: boot configuration
inline constexpr uint32_t FUSE_BOOT_CONFIG_MASK = 0x3ff;
