// Register facts of the pseudo-random number generator block.
#pragma once

#include <cstdint>

inline constexpr uint32_t PRNG_BASE = 0xe1000;
inline constexpr uint32_t PRNG_SIZE = 0x1000;
inline constexpr uint32_t PRNG_DATA = PRNG_BASE + 0x000;
inline constexpr uint32_t PRNG_STATUS = PRNG_BASE + 0x004;  // bit 0: a word is ready
inline constexpr uint32_t PRNG_CONFIG = PRNG_BASE + 0x100;
inline constexpr uint32_t PRNG_CONTROL = PRNG_BASE + 0x104;
inline constexpr uint32_t PRNG_CONFIG_STATUS = PRNG_BASE + 0x140;
inline constexpr uint32_t PRNG_STATUS_READY = 1u << 0;
inline constexpr uint32_t PRNG_CFG_WRITABLE = 1u << 25;
inline constexpr uint32_t PRNG_CFG_LOCKED = 1u << 26;
inline constexpr uint32_t PRNG_CONFIG_VALUE = 0xdddd;
inline constexpr uint32_t PRNG_CONTROL_ENABLE = 2;
