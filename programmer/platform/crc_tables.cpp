// The constant CRC tables on their own, with no dependency on the rest of the platform, so the
// PC tool computes with the very tables the programmer carries.
#include "programmer/platform/crc.h"

namespace {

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
