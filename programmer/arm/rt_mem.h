// The freestanding runtime's memory and string routines. The ARM image exports them under
// their C library names; the host build keeps the rt_ names so tests can check them beside libc.
#pragma once

#include <cstddef>

extern "C" {
void* rt_memcpy(void* dst, const void* src, size_t n);
void* rt_memmove(void* dst, const void* src, size_t n);
void* rt_memset(void* dst, int c, size_t n);
int rt_memcmp(const void* a, const void* b, size_t n);
void* rt_memchr(const void* s, int c, size_t n);
size_t rt_strlen(const char* s);
size_t rt_strnlen(const char* s, size_t max);
int rt_strcmp(const char* a, const char* b);
int rt_strncmp(const char* a, const char* b, size_t n);
char* rt_strchr(const char* s, int c);
char* rt_strrchr(const char* s, int c);
char* rt_strstr(const char* haystack, const char* needle);
}
