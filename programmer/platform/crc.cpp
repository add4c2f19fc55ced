#include "programmer/platform/crc.h"

#include "programmer/platform/boot_error.h"

namespace {

constexpr uint16_t crc16_poly = 0x1021;
constexpr uint32_t crc32_poly = 0x04C11DB7;
constexpr uint32_t crc16_max_pass = 65535;

template <typename T, T poly, bool reflected>
struct crc_table {
    T v[256];
    constexpr crc_table() : v() {
        constexpr int bits = sizeof(T) * 8;
        for (uint32_t i = 0; i < 256; ++i) {
            T r;
            if (reflected) {
                // Reflected polynomial, LSB-first shifts.
                T rpoly = 0;
                for (int b = 0; b < bits; ++b) {
                    if (poly & (T(1) << b)) {
                        rpoly |= T(1) << (bits - 1 - b);
                    }
                }
                r = static_cast<T>(i);
                for (int k = 0; k < 8; ++k) {
                    r = static_cast<T>((r & 1) ? (r >> 1) ^ rpoly : r >> 1);
                }
            } else {
                r = static_cast<T>(static_cast<T>(i) << (bits - 8));
                for (int k = 0; k < 8; ++k) {
                    r = static_cast<T>((r & (T(1) << (bits - 1))) ? (r << 1) ^ poly : r << 1);
                }
            }
            v[i] = r;
        }
    }
};

constexpr crc_table<uint16_t, crc16_poly, false> t16{};
constexpr crc_table<uint16_t, crc16_poly, true> t16r{};
constexpr crc_table<uint32_t, crc32_poly, false> t32{};
constexpr crc_table<uint32_t, crc32_poly, true> t32r{};

}  // namespace

// Plain arrays with constant initialisers: no start-up code runs to fill them.
const uint16_t crc16_table[256] = {
#define E(i) t16.v[i]
#define E8(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
#define E64(i) \
    E8(i), E8(i + 8), E8(i + 16), E8(i + 24), E8(i + 32), E8(i + 40), E8(i + 48), E8(i + 56)
    E64(0), E64(64), E64(128), E64(192)
#undef E
};
const uint16_t crc16_reflected_table[256] = {
#define E(i) t16r.v[i]
    E64(0), E64(64), E64(128), E64(192)
#undef E
};
const uint32_t crc32_table[256] = {
#define E(i) t32.v[i]
    E64(0), E64(64), E64(128), E64(192)
#undef E
};
const uint32_t crc32_reflected_table[256] = {
#define E(i) t32r.v[i]
    E64(0), E64(64), E64(128), E64(192)
#undef E
#undef E8
#undef E64
};

static_assert(t16.v[1] == 0x1021 && t16.v[2] == 0x2042 && t16.v[3] == 0x3063);
static_assert(t16r.v[1] == 0x1189);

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
