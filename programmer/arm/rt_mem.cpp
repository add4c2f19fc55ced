#include "programmer/arm/rt_mem.h"

#include <cstdint>

// Built with -fno-tree-loop-distribute-patterns: otherwise the compiler turns these loops back
// into calls of the very functions they define.

namespace {
// Word copies may alias any object.
using word = uint32_t __attribute__((may_alias));
constexpr uintptr_t word_mask = sizeof(uint32_t) - 1;

bool aligned(const void* a, const void* b) {
    return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & word_mask) == 0;
}
}  // namespace

extern "C" {

void* rt_memcpy(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (aligned(d, s)) {
        for (; n >= 4; n -= 4, d += 4, s += 4) {
            *reinterpret_cast<word*>(d) = *reinterpret_cast<const word*>(s);
        }
    }
    while (n-- != 0) {
        *d++ = *s++;
    }
    return dst;
}

void* rt_memmove(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (d == s || n == 0) {
        return dst;
    }
    if (d < s || d >= s + n) {
        return rt_memcpy(dst, src, n);  // a forward copy never reads what it already wrote
    }
    d += n;
    s += n;
    while (n-- != 0) {
        *--d = *--s;
    }
    return dst;
}

void* rt_memset(void* dst, int c, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto byte = static_cast<unsigned char>(c);
    for (; n != 0 && (reinterpret_cast<uintptr_t>(d) & word_mask) != 0; --n) {
        *d++ = byte;
    }
    const uint32_t fill = byte * 0x01010101u;
    for (; n >= 4; n -= 4, d += 4) {
        *reinterpret_cast<word*>(d) = fill;
    }
    while (n-- != 0) {
        *d++ = byte;
    }
    return dst;
}

int rt_memcmp(const void* a, const void* b, size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; n != 0; --n, ++x, ++y) {
        if (*x != *y) {
            return *x < *y ? -1 : 1;
        }
    }
    return 0;
}

void* rt_memchr(const void* s, int c, size_t n) {
    const auto* p = static_cast<const unsigned char*>(s);
    for (; n != 0; --n, ++p) {
        if (*p == static_cast<unsigned char>(c)) {
            return const_cast<unsigned char*>(p);
        }
    }
    return nullptr;
}

size_t rt_strlen(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

size_t rt_strnlen(const char* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n] != '\0') {
        ++n;
    }
    return n;
}

int rt_strncmp(const char* a, const char* b, size_t n) {
    for (; n != 0; --n, ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        if (x != y) {
            return x < y ? -1 : 1;
        }
        if (x == '\0') {
            return 0;
        }
    }
    return 0;
}

// No string is as long as the largest size, so the bounded comparison runs to the first end.
int rt_strcmp(const char* a, const char* b) {
    return rt_strncmp(a, b, SIZE_MAX);
}

char* rt_strchr(const char* s, int c) {
    const char ch = static_cast<char>(c);
    for (;; ++s) {
        if (*s == ch) {
            return const_cast<char*>(s);
        }
        if (*s == '\0') {
            return nullptr;
        }
    }
}

char* rt_strrchr(const char* s, int c) {
    const char ch = static_cast<char>(c);
    const char* last = nullptr;
    for (;; ++s) {
        if (*s == ch) {
            last = s;
        }
        if (*s == '\0') {
            return const_cast<char*>(last);
        }
    }
}

char* rt_strstr(const char* haystack, const char* needle) {
    const size_t n = rt_strlen(needle);
    for (; *haystack != '\0' || n == 0; ++haystack) {
        if (rt_strncmp(haystack, needle, n) == 0) {
            return const_cast<char*>(haystack);
        }
        if (*haystack == '\0') {
            break;
        }
    }
    return nullptr;
}

}  // extern "C"

#if defined(VENDOR_IMAGE)
// The image has no C library: these are the names the compiler and the rest of the code call.
extern "C" {
void* memcpy(void*, const void*, size_t) __attribute__((alias("rt_memcpy")));
void* memmove(void*, const void*, size_t) __attribute__((alias("rt_memmove")));
void* memset(void*, int, size_t) __attribute__((alias("rt_memset")));
int memcmp(const void*, const void*, size_t) __attribute__((alias("rt_memcmp")));
void* memchr(const void*, int, size_t) __attribute__((alias("rt_memchr")));
size_t strlen(const char*) __attribute__((alias("rt_strlen")));
size_t strnlen(const char*, size_t) __attribute__((alias("rt_strnlen")));
int strcmp(const char*, const char*) __attribute__((alias("rt_strcmp")));
int strncmp(const char*, const char*, size_t) __attribute__((alias("rt_strncmp")));
char* strchr(const char*, int) __attribute__((alias("rt_strchr")));
char* strrchr(const char*, int) __attribute__((alias("rt_strrchr")));
char* strstr(const char*, const char*) __attribute__((alias("rt_strstr")));
}
#endif
