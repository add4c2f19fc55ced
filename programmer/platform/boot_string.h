// Bounded string and memory routines: none writes past the destination size it is given.
#pragma once

#include <cstddef>

// Copies at most size - 1 characters and always terminates (size > 0). Returns strlen(src).
size_t boot_strlcpy(char* dst, const char* src, size_t size);
// Appends to dst within size bytes in all, always terminated. Returns the length it tried to make.
size_t boot_strlcat(char* dst, const char* src, size_t size);
// Copies min(dst_size, src_size) bytes; returns that count.
size_t boot_memscpy(void* dst, size_t dst_size, const void* src, size_t src_size);
// As boot_memscpy, for overlapping buffers.
size_t boot_memsmove(void* dst, size_t dst_size, const void* src, size_t src_size);
size_t boot_strnlen(const char* s, size_t max);
// ASCII case-insensitive comparison.
int boot_strcasecmp(const char* a, const char* b);
int boot_strncasecmp(const char* a, const char* b, size_t n);
