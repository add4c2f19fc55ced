#include "programmer/platform/boot_string.h"

#include <cstdint>

namespace {
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

size_t boot_strnlen(const char* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n] != '\0') {
        ++n;
    }
    return n;
}

size_t boot_strlcpy(char* dst, const char* src, size_t size) {
    const size_t len = __builtin_strlen(src);
    if (size != 0) {
        const size_t n = len < size - 1 ? len : size - 1;
        __builtin_memmove(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

size_t boot_strlcat(char* dst, const char* src, size_t size) {
    const size_t have = boot_strnlen(dst, size);
    if (have == size) {
        return size + __builtin_strlen(src);
    }
    return have + boot_strlcpy(dst + have, src, size - have);
}

size_t boot_memscpy(void* dst, size_t dst_size, const void* src, size_t src_size) {
    const size_t n = src_size < dst_size ? src_size : dst_size;
    __builtin_memcpy(dst, src, n);
    return n;
}

size_t boot_memsmove(void* dst, size_t dst_size, const void* src, size_t src_size) {
    const size_t n = src_size < dst_size ? src_size : dst_size;
    __builtin_memmove(dst, src, n);
    return n;
}

int boot_strncasecmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char ca = lower(a[i]);
        const char cb = lower(b[i]);
        if (ca != cb || ca == '\0') {
            return static_cast<unsigned char>(ca) - static_cast<unsigned char>(cb);
        }
    }
    return 0;
}

int boot_strcasecmp(const char* a, const char* b) {
    return boot_strncasecmp(a, b, SIZE_MAX);
}
