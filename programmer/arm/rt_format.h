// The bounded formatter of the freestanding runtime: the conversions the programmer uses
// (%s %c %d %i %u %x %X %p %%, with l, ll, h, hh and z lengths, '-' '0' '+' ' ' '#' flags, width
// and precision, '*' for either). It never writes past `size` and always terminates a non-empty
// buffer; the result is the length the whole text would have, as in C. The ARM image exports it
// as vsnprintf and snprintf.
#pragma once

#include <cstdarg>
#include <cstddef>

extern "C" {
int rt_vsnprintf(char* buf, size_t size, const char* fmt, va_list ap);
int rt_snprintf(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
}
