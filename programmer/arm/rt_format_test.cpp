// The runtime's formatter against the C library's, for the conversions the programmer uses.
#include "programmer/arm/rt_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// Odd formats on purpose: flag conflicts, unknown conversions, a null string, huge widths.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-overflow"
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

namespace {

// Formats with both and compares text and returned length, at full size and truncated.
#define EXPECT_SAME_AS_LIBC(...)                                               \
    do {                                                                       \
        char ours[128];                                                        \
        char theirs[128];                                                      \
        std::memset(ours, 0x7e, sizeof ours);                                  \
        std::memset(theirs, 0x7e, sizeof theirs);                              \
        const int a = rt_snprintf(ours, sizeof ours, __VA_ARGS__);             \
        const int b = std::snprintf(theirs, sizeof theirs, __VA_ARGS__);       \
        EXPECT_EQ(a, b) << #__VA_ARGS__;                                       \
        EXPECT_STREQ(ours, theirs) << #__VA_ARGS__;                            \
        for (size_t cut : {size_t{0}, size_t{1}, size_t{3}, size_t{8}}) {      \
            std::memset(ours, 0x7e, sizeof ours);                              \
            std::memset(theirs, 0x7e, sizeof theirs);                          \
            EXPECT_EQ(rt_snprintf(ours, cut, __VA_ARGS__), b) << #__VA_ARGS__; \
            std::snprintf(theirs, cut, __VA_ARGS__);                           \
            EXPECT_EQ(std::memcmp(ours, theirs, sizeof ours), 0)               \
                << #__VA_ARGS__ << " cut at " << cut;                          \
        }                                                                      \
    } while (0)

TEST(rt_format_test, strings_and_characters) {
    EXPECT_SAME_AS_LIBC("plain text");
    EXPECT_SAME_AS_LIBC("%s", "");
    EXPECT_SAME_AS_LIBC("Error code %lx at %s Line %lu", 0x1000001ul, "sbl1_mc.c", 333ul);
    EXPECT_SAME_AS_LIBC("[%10s][%-10s]", "abc", "def");
    EXPECT_SAME_AS_LIBC("[%.3s][%.0s][%8.2s][%-6.4s]", "abcdef", "xyz", "hello", "world");
    EXPECT_SAME_AS_LIBC("[%c][%3c][%-3c]", 'a', 'b', 'c');
    EXPECT_SAME_AS_LIBC("100%% done %s", "now");
    EXPECT_SAME_AS_LIBC("[%*s][%-*s][%.*s]", 6, "ab", 5, "cd", 2, "efgh");
}

TEST(rt_format_test, signed_numbers) {
    EXPECT_SAME_AS_LIBC("%d %i %d %d", 0, -1, INT_MAX, INT_MIN);
    EXPECT_SAME_AS_LIBC("[%5d][%-5d][%05d][%-05d]", 42, 42, -42, 7);
    EXPECT_SAME_AS_LIBC("[%+d][% d][%+d][% 5d]", 5, 5, -5, 9);
    EXPECT_SAME_AS_LIBC("[%.3d][%.0d][%8.3d][%08.3d]", 7, 0, -7, 12);
    EXPECT_SAME_AS_LIBC("%ld %ld", LONG_MAX, LONG_MIN);
    EXPECT_SAME_AS_LIBC("%lld %lld %lld", LLONG_MAX, LLONG_MIN, -1234567890123ll);
    EXPECT_SAME_AS_LIBC("%hd %hhd", 70000, 300);
}

TEST(rt_format_test, unsigned_and_hex_numbers) {
    EXPECT_SAME_AS_LIBC("%u %u", 0u, UINT_MAX);
    EXPECT_SAME_AS_LIBC("%x %X %x", 0xdeadbeefu, 0xdeadbeefu, 0u);
    EXPECT_SAME_AS_LIBC("0x%08x 0x%08X %08x", 0x1fu, 0xabcu, 0u);
    EXPECT_SAME_AS_LIBC("[%#x][%#X][%#x][%#010x]", 255u, 255u, 0u, 1u);
    EXPECT_SAME_AS_LIBC("%lu %lx", ULONG_MAX, ULONG_MAX);
    EXPECT_SAME_AS_LIBC("%llu %llx %llX", ULLONG_MAX, 0x123456789abcdefull, ULLONG_MAX);
    EXPECT_SAME_AS_LIBC("[%-8x][%.4x][%10.6X]", 0xabu, 0xau, 0xbeefu);
    EXPECT_SAME_AS_LIBC("%zu %zx", sizeof(long double), static_cast<size_t>(0x4000));
    EXPECT_SAME_AS_LIBC("%hu %hhx", 70000u, 0x1234u);
}

TEST(rt_format_test, pointers_print_as_hex_with_prefix) {
    int x = 0;
    EXPECT_SAME_AS_LIBC("%p", static_cast<void*>(&x));
    EXPECT_SAME_AS_LIBC("[%20p][%-20p]", static_cast<void*>(&x), static_cast<void*>(&x));
    // Null differs from glibc's "(nil)" on purpose: the image has no such spelling.
    char buf[16];
    EXPECT_EQ(rt_snprintf(buf, sizeof buf, "%p", static_cast<void*>(nullptr)), 3);
    EXPECT_STREQ(buf, "0x0");
}

TEST(rt_format_test, never_writes_past_the_buffer_and_reports_full_length) {
    char buf[12];
    std::memset(buf, 'X', sizeof buf);
    const std::string long_text(600, 'a');  // host text longer than any line buffer
    EXPECT_EQ(rt_snprintf(buf, 8, "%s-%d", long_text.c_str(), 12345), 606);
    EXPECT_EQ(std::string(buf), "aaaaaaa");
    EXPECT_EQ(buf[8], 'X');
    EXPECT_EQ(rt_snprintf(nullptr, 0, "%s", "abc"), 3);
    EXPECT_EQ(rt_snprintf(buf, 1, "%d", 99), 2);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'a');
}

TEST(rt_format_test, unknown_and_truncated_conversions_print_as_written) {
    char buf[32];
    EXPECT_EQ(rt_snprintf(buf, sizeof buf, "a%qb"), 4);
    EXPECT_STREQ(buf, "a%qb");
    EXPECT_EQ(rt_snprintf(buf, sizeof buf, "end%"), 4);
    EXPECT_STREQ(buf, "end%");
    EXPECT_EQ(rt_snprintf(buf, sizeof buf, "x%-08"), 5);
    EXPECT_STREQ(buf, "x%-08");
    EXPECT_EQ(rt_snprintf(buf, sizeof buf, "%s", static_cast<const char*>(nullptr)), 6);
    EXPECT_STREQ(buf, "(null)");
}

TEST(rt_format_test, huge_widths_are_clamped_not_overflowed) {
    char buf[8];
    EXPECT_EQ(rt_snprintf(buf, sizeof buf, "%99999999999d", 1), 100000);
    EXPECT_STREQ(buf, "       ");
}

}  // namespace
