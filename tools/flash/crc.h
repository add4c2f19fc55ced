// The two checksums the device computes: CRC-32 as GPT stores it (reflected polynomial
// 0xEDB88320, initial and final value all ones) and the CRC-16 of "getcrc16digest"
// (polynomial 0x1021, most significant bit first, initial and final value all ones).
#pragma once

#include <cstddef>
#include <cstdint>

namespace flash {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc = 0);

}  // namespace flash
