// CRC-32 as GPT stores it (reflected polynomial 0xEDB88320, initial and final value all ones).
#pragma once

#include <cstddef>
#include <cstdint>

namespace flash {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace flash
