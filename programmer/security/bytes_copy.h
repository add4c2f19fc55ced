// The byte loops that clear and copy the security code's buffers and records.
#pragma once

#include <cstdint>

inline void sec_clear_bytes(void* p, uint32_t n) {
    uint8_t* b = static_cast<uint8_t*>(p);
    for (uint32_t i = 0; i < n; ++i) {
        b[i] = 0;
    }
}

inline void sec_copy_bytes(void* dst, const void* src, uint32_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (uint32_t i = 0; i < n; ++i) {
        d[i] = s[i];
    }
}
