#include "tools/flash/crc.h"

#include "programmer/platform/crc.h"

namespace flash {

// The device's own tables, so both ends agree by construction. `crc` continues a previous
// result, so a region can be fed in pieces.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = crc32_reflected_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Complemented on entry and exit, so results chain like the CRC-32's. The device's passes
// live beside its error handler, which a PC tool does not link, so only the table is shared.
uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc) {
    uint16_t w = static_cast<uint16_t>(~crc);
    for (size_t i = 0; i < size; ++i) {
        w = static_cast<uint16_t>(crc16_table[(data[i] ^ (w >> 8)) & 0xFF] ^ (w << 8));
    }
    return static_cast<uint16_t>(~w);
}

}  // namespace flash
