#include "programmer/arm/rt_format.h"

#include <cstdint>

namespace {

// Collects output; counts what does not fit so the caller learns the full length.
struct sink {
    char* buf;
    size_t size;
    size_t len = 0;

    void put(char c) {
        if (len + 1 < size) {
            buf[len] = c;
        }
        ++len;
    }
    void repeat(char c, int n) {
        for (; n > 0; --n) {
            put(c);
        }
    }
};

struct directive {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    int width = 0;
    int precision = -1;  // none
};

void emit_string(sink& out, const directive& sp, const char* s) {
    if (s == nullptr) {
        s = "(null)";
    }
    int n = 0;
    while (s[n] != '\0' && (sp.precision < 0 || n < sp.precision)) {
        ++n;
    }
    if (!sp.left) {
        out.repeat(' ', sp.width - n);
    }
    for (int i = 0; i < n; ++i) {
        out.put(s[i]);
    }
    if (sp.left) {
        out.repeat(' ', sp.width - n);
    }
}

void emit_number(sink& out, const directive& sp, uint64_t magnitude, bool negative, unsigned base,
                 bool upper, const char* prefix) {
    char digits[24];  // 2^64 in octal would need 22; decimal and hex need fewer
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    while (magnitude != 0) {
        digits[n++] = set[magnitude % base];
        magnitude /= base;
    }
    // Precision is the minimum number of digits; 0 with precision 0 prints no digit at all.
    const int min_digits = sp.precision < 0 ? 1 : sp.precision;
    const int zeros = n < min_digits ? min_digits - n : 0;

    char sign = '\0';
    if (negative) {
        sign = '-';
    } else if (sp.plus) {
        sign = '+';
    } else if (sp.space) {
        sign = ' ';
    }
    int prefix_len = 0;
    while (prefix != nullptr && prefix[prefix_len] != '\0') {
        ++prefix_len;
    }
    const int body = (sign != '\0' ? 1 : 0) + prefix_len + zeros + n;
    const int pad = sp.width > body ? sp.width - body : 0;
    const bool zero_pad = sp.zero && !sp.left && sp.precision < 0;

    if (!sp.left && !zero_pad) {
        out.repeat(' ', pad);
    }
    if (sign != '\0') {
        out.put(sign);
    }
    for (int i = 0; i < prefix_len; ++i) {
        out.put(prefix[i]);
    }
    if (zero_pad) {
        out.repeat('0', pad);
    }
    out.repeat('0', zeros);
    while (n > 0) {
        out.put(digits[--n]);
    }
    if (sp.left) {
        out.repeat(' ', pad);
    }
}

enum class length { none, hh, h, l, ll, z };

// Widths and precisions beyond any line the programmer prints; keeps the parse free of overflow.
constexpr int max_field = 100000;

}  // namespace

extern "C" {

int rt_vsnprintf(char* buf, size_t size, const char* fmt, va_list ap) {
    sink out{buf, size};
    while (*fmt != '\0') {
        if (*fmt != '%') {
            out.put(*fmt++);
            continue;
        }
        const char* start = fmt++;
        directive sp;
        for (;; ++fmt) {
            if (*fmt == '-') {
                sp.left = true;
            } else if (*fmt == '0') {
                sp.zero = true;
            } else if (*fmt == '+') {
                sp.plus = true;
            } else if (*fmt == ' ') {
                sp.space = true;
            } else if (*fmt == '#') {
                sp.alt = true;
            } else {
                break;
            }
        }
        if (*fmt == '*') {
            sp.width = va_arg(ap, int);
            if (sp.width < 0) {
                sp.left = true;
                sp.width = -sp.width;
            }
            ++fmt;
        } else {
            for (; *fmt >= '0' && *fmt <= '9'; ++fmt) {
                sp.width = sp.width < max_field ? sp.width * 10 + (*fmt - '0') : max_field;
            }
        }
        if (*fmt == '.') {
            ++fmt;
            if (*fmt == '*') {
                sp.precision = va_arg(ap, int);  // negative: as if none
                if (sp.precision < 0) {
                    sp.precision = -1;
                }
                ++fmt;
            } else {
                sp.precision = 0;
                for (; *fmt >= '0' && *fmt <= '9'; ++fmt) {
                    sp.precision =
                        sp.precision < max_field ? sp.precision * 10 + (*fmt - '0') : max_field;
                }
            }
        }
        length len = length::none;
        if (*fmt == 'h') {
            len = fmt[1] == 'h' ? length::hh : length::h;
            fmt += len == length::hh ? 2 : 1;
        } else if (*fmt == 'l') {
            len = fmt[1] == 'l' ? length::ll : length::l;
            fmt += len == length::ll ? 2 : 1;
        } else if (*fmt == 'z') {
            len = length::z;
            ++fmt;
        }

        const char conv = *fmt;
        if (conv == '\0') {
            // A lone '%' at the end: print what was there.
            for (; start != fmt; ++start) {
                out.put(*start);
            }
            break;
        }
        ++fmt;
        switch (conv) {
            case 'd':
            case 'i': {
                int64_t v;
                switch (len) {
                    case length::ll:
                        v = va_arg(ap, long long);
                        break;
                    case length::l:
                        v = va_arg(ap, long);
                        break;
                    case length::z:
                        v = static_cast<int64_t>(va_arg(ap, size_t));
                        break;
                    case length::h:
                        v = static_cast<short>(va_arg(ap, int));
                        break;
                    case length::hh:
                        v = static_cast<signed char>(va_arg(ap, int));
                        break;
                    default:
                        v = va_arg(ap, int);
                        break;
                }
                const uint64_t mag =
                    v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                emit_number(out, sp, mag, v < 0, 10, false, nullptr);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                uint64_t v;
                switch (len) {
                    case length::ll:
                        v = va_arg(ap, unsigned long long);
                        break;
                    case length::l:
                        v = va_arg(ap, unsigned long);
                        break;
                    case length::z:
                        v = va_arg(ap, size_t);
                        break;
                    case length::h:
                        v = static_cast<unsigned short>(va_arg(ap, unsigned));
                        break;
                    case length::hh:
                        v = static_cast<unsigned char>(va_arg(ap, unsigned));
                        break;
                    default:
                        v = va_arg(ap, unsigned);
                        break;
                }
                const bool hex = conv != 'u';
                const char* prefix = nullptr;
                if (hex && sp.alt && v != 0) {
                    prefix = conv == 'X' ? "0X" : "0x";
                }
                emit_number(out, sp, v, false, hex ? 16 : 10, conv == 'X', prefix);
                break;
            }
            case 'p': {
                const auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
                directive p = sp;
                p.zero = false;
                emit_number(out, p, v, false, 16, false, "0x");
                break;
            }
            case 'c': {
                const char c = static_cast<char>(va_arg(ap, int));
                if (!sp.left) {
                    out.repeat(' ', sp.width - 1);
                }
                out.put(c);
                if (sp.left) {
                    out.repeat(' ', sp.width - 1);
                }
                break;
            }
            case 's':
                emit_string(out, sp, va_arg(ap, const char*));
                break;
            case '%':
                out.put('%');
                break;
            default:
                // Not a conversion this runtime knows: print it as written, consume nothing.
                for (; start != fmt; ++start) {
                    out.put(*start);
                }
                break;
        }
    }
    if (size != 0) {
        buf[out.len < size ? out.len : size - 1] = '\0';
    }
    return static_cast<int>(out.len);
}

int rt_snprintf(char* buf, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = rt_vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

}  // extern "C"

#if defined(VENDOR_IMAGE)
extern "C" {
int vsnprintf(char* buf, size_t size, const char* fmt, va_list ap)
    __attribute__((alias("rt_vsnprintf")));
int snprintf(char* buf, size_t size, const char* fmt, ...) __attribute__((alias("rt_snprintf")));
}
#endif
