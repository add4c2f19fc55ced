// Small arithmetic shared by the calibration and exposure code.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace lumetra {

// A block is valid when its stored byte is the sum of its bytes modulo 255, plus 1.
inline uint32_t otpChecksum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum % 255 + 1;
}

// Float to unsigned as the 32-bit ARM target converts: negatives and NaN give 0, large values
// saturate. Keeps the result the same on every build instead of undefined.
inline uint32_t toUnsigned(double v) {
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 4294967295.0) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(v);
}

// Two flag bits equal to 01 mark a block or a group as written.
inline bool flagBitsSet(unsigned flag, int shift) {
    return ((flag >> shift) & 0x3) == 0x1;
}

// A block kept in two groups: bits 4-5 select group 1, written when group 0 was used up; else
// bits 6-7 select group 0; -1 when neither does.
inline int selectGroup(unsigned flag) {
    if (flagBitsSet(flag, 4)) {
        return 1;
    }
    if (flagBitsSet(flag, 6)) {
        return 0;
    }
    return -1;
}

inline uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace lumetra
