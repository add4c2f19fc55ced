#include "programmer/platform/crc.h"

#include "programmer/platform/boot_error.h"

namespace {

constexpr uint32_t crc16_max_pass = 65535;

}  // namespace

uint16_t crc16_step(uint16_t seed, const uint8_t* data, uint16_t length) {
    if (data == nullptr) {
        boot_error_handler("crc", 679, 0x72);
    }
    uint16_t working = static_cast<uint16_t>(~seed);
    for (uint32_t i = 0; i < length; ++i) {
        working =
            static_cast<uint16_t>(crc16_table[(data[i] ^ (working >> 8)) & 0xFF] ^ (working << 8));
    }
    return static_cast<uint16_t>(~working);
}

uint16_t crc16_over_long(const uint8_t* data, uint64_t length, uint16_t seed) {
    uint16_t value = seed;
    while (length != 0) {
        const uint64_t piece = length < crc16_max_pass ? length : crc16_max_pass;
        value = crc16_step(value, data, static_cast<uint16_t>(piece));
        data += piece;
        length -= piece;
    }
    return value;
}

uint16_t crc16_calc(const uint8_t* data, uint64_t length, uint16_t seed) {
    return crc16_over_long(data, length, seed);
}

uint32_t reflect_bits(uint32_t value, uint32_t count) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        if (value & (1u << i)) {
            const uint32_t target = count - 1 - i;
            if (target < 32) {
                out |= 1u << target;
            }
        }
    }
    return out;
}

uint32_t crc32_reflected(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) {
        return 0;
    }
    uint32_t working = 0xFFFFFFFF;
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t byte = reflect_bits(data[i], 8);
        for (int b = 7; b >= 0; --b) {
            const uint32_t bit = (byte >> b) & 1;
            if (((working >> 31) & 1) != bit) {
                working = (working << 1) ^ crc32_poly;
            } else {
                working <<= 1;
            }
        }
    }
    return ~reflect_bits(working, 32);
}
