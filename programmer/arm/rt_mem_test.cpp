// The runtime's memory and string routines against the C library's, including overlap,
// alignment and the tails of word-wise loops.
#include "programmer/arm/rt_mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return v;
}

TEST(rt_mem_test, copy_and_fill_every_alignment_and_length) {
    for (size_t dst_off = 0; dst_off < 4; ++dst_off) {
        for (size_t src_off = 0; src_off < 4; ++src_off) {
            for (size_t n = 0; n < 40; ++n) {
                auto src = pattern(64);
                std::vector<uint8_t> ours(64, 0xee);
                std::vector<uint8_t> theirs(64, 0xee);
                EXPECT_EQ(rt_memcpy(ours.data() + dst_off, src.data() + src_off, n),
                          ours.data() + dst_off);
                std::memcpy(theirs.data() + dst_off, src.data() + src_off, n);
                ASSERT_EQ(ours, theirs) << dst_off << " " << src_off << " " << n;

                EXPECT_EQ(rt_memset(ours.data() + dst_off, 0x1a5, n), ours.data() + dst_off);
                std::memset(theirs.data() + dst_off, 0x1a5, n);
                ASSERT_EQ(ours, theirs) << dst_off << " " << n;
            }
        }
    }
}

TEST(rt_mem_test, move_handles_overlap_both_ways) {
    for (int shift : {-9, -4, -1, 1, 3, 4, 13}) {
        for (size_t n : {0u, 1u, 5u, 16u, 31u}) {
            auto ours = pattern(80);
            auto theirs = ours;
            uint8_t* d = ours.data() + 30 + shift;
            rt_memmove(d, ours.data() + 30, n);
            std::memmove(theirs.data() + 30 + shift, theirs.data() + 30, n);
            ASSERT_EQ(ours, theirs) << shift << " " << n;
        }
    }
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(rt_mem_test, comparisons_order_as_unsigned_bytes) {
    struct {
        const char* a;
        const char* b;
        size_t n;
    } cases[] = {
        {"abc", "abc", 4},   {"abc", "abd", 3}, {"abd", "abc", 3}, {"ab", "abc", 3},
        {"\x80", "\x7f", 1}, {"", "", 1},       {"abc", "abd", 2}, {"xyz", "xya", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(sign(rt_memcmp(c.a, c.b, c.n)), sign(std::memcmp(c.a, c.b, c.n)));
        EXPECT_EQ(sign(rt_strcmp(c.a, c.b)), sign(std::strcmp(c.a, c.b)));
        EXPECT_EQ(sign(rt_strncmp(c.a, c.b, c.n)), sign(std::strncmp(c.a, c.b, c.n)));
    }
}

TEST(rt_mem_test, searches_find_what_libc_finds) {
    const char* s = "configure program read";
    EXPECT_EQ(rt_strlen(s), std::strlen(s));
    EXPECT_EQ(rt_strlen(""), 0u);
    EXPECT_EQ(rt_strnlen(s, 5), 5u);
    EXPECT_EQ(rt_strnlen(s, 100), std::strlen(s));
    EXPECT_EQ(rt_strchr(s, 'p'), std::strchr(s, 'p'));
    EXPECT_EQ(rt_strchr(s, 'q'), nullptr);
    EXPECT_EQ(rt_strchr(s, '\0'), s + std::strlen(s));
    EXPECT_EQ(rt_strrchr(s, 'r'), std::strrchr(s, 'r'));
    EXPECT_EQ(rt_strrchr(s, 'q'), nullptr);
    EXPECT_EQ(rt_strstr(s, "gram"), std::strstr(s, "gram"));
    EXPECT_EQ(rt_strstr(s, "read"), std::strstr(s, "read"));
    EXPECT_EQ(rt_strstr(s, "reads"), nullptr);
    EXPECT_EQ(rt_strstr(s, ""), s);
    EXPECT_EQ(rt_strstr("", ""), std::strstr("", ""));
    EXPECT_EQ(rt_memchr(s, 'g', 10), std::memchr(s, 'g', 10));
    EXPECT_EQ(rt_memchr(s, 'd', 10), nullptr);
}

}  // namespace
