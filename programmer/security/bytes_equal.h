// The one comparison for digests, root hashes and identities: fixed length, and it looks at every
// byte, so the time it takes says nothing about where two values differ.
#pragma once

#include <cstdint>

inline bool sec_bytes_equal(const void* a, const void* b, uint32_t len) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    uint8_t diff = 0;
    for (uint32_t i = 0; i < len; ++i) {
        diff |= static_cast<uint8_t>(x[i] ^ y[i]);
    }
    return diff == 0;
}
