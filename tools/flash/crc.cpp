#include "tools/flash/crc.h"

#include <array>

namespace flash {
namespace {

constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr auto kTable = make_table();

constexpr std::array<uint16_t, 256> make_table16() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 8;
        for (int k = 0; k < 8; ++k) {
            c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        }
        table[i] = static_cast<uint16_t>(c);
    }
    return table;
}

constexpr auto kTable16 = make_table16();

}  // namespace

// `crc` continues a previous result, so a region can be fed in pieces.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Complemented on entry and exit, so results chain like the CRC-32's.
uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc) {
    uint16_t w = static_cast<uint16_t>(~crc);
    for (size_t i = 0; i < size; ++i) {
        w = static_cast<uint16_t>(kTable16[(data[i] ^ (w >> 8)) & 0xFF] ^ (w << 8));
    }
    return static_cast<uint16_t>(~w);
}

}  // namespace flash
