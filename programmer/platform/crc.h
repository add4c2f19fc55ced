// CRC-16 (polynomial 0x1021, MSB first) for the digest command and bitwise CRC-32 (reflected,
// as in GUID partition tables) for the patch command.
#pragma once

#include <cstdint>

inline constexpr uint16_t crc16_poly = 0x1021;
inline constexpr uint32_t crc32_poly = 0x04C11DB7;

// One pass over at most 65,535 bytes. Each pass complements on entry and exit, so feeding one
// pass's result in as the next seed continues the same computation. A null buffer is fatal.
uint16_t crc16_step(uint16_t seed, const uint8_t* data, uint16_t length);

// The CRC-16 of a run of any length, in passes of at most 65,535 bytes.
uint16_t crc16_over_long(const uint8_t* data, uint64_t length, uint16_t seed);
// Second entry point with the same contract.
uint16_t crc16_calc(const uint8_t* data, uint64_t length, uint16_t seed);

// CRC-32 of a buffer; 0 for an absent buffer or a zero length.
uint32_t crc32_reflected(const uint8_t* data, uint32_t length);

// The lowest `count` bits of `value` in reverse order; bits whose target lies at 32 or above drop.
uint32_t reflect_bits(uint32_t value, uint32_t count);

// Constant tables kept with the programmer's data; only crc16_table is read by the routines.
extern const uint16_t crc16_table[256];
extern const uint16_t crc16_reflected_table[256];
extern const uint32_t crc32_table[256];
extern const uint32_t crc32_reflected_table[256];
