// The hardware random-number generator.
#pragma once

#include <cstdint>

inline constexpr uint32_t PRNG_OK = 0;
inline constexpr uint32_t PRNG_ERR_ARG = 3;
inline constexpr uint32_t PRNG_ERR_LOCKED = 5;
inline constexpr uint32_t PRNG_ERR_TIMEOUT = 6;  // the block stopped answering

// Fills `length` bytes, least significant byte of each word first.
uint32_t prng_get_data(uint8_t* buffer, uint32_t length);
