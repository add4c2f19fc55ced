#include "programmer/platform/boot_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BootString, CopyAndConcatenateStayInsideTheDestination) {
    char buf[8];
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(boot_strlcpy(buf, "abcdefghij", 6), 10u);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(buf[6], 'X');

    EXPECT_EQ(boot_strlcat(buf, "12345", 8), 10u);
    EXPECT_STREQ(buf, "abcde12");

    char full[4] = {'a', 'b', 'c', 'd'};  // not terminated: nothing may be appended
    EXPECT_EQ(boot_strlcat(full, "x", 4), 5u);
    EXPECT_EQ(memcmp(full, "abcd", 4), 0);

    char one[1] = {'Q'};
    EXPECT_EQ(boot_strlcpy(one, "zz", 1), 2u);
    EXPECT_EQ(one[0], '\0');
}

TEST(BootString, BoundedMemoryCopies) {
    char dst[4] = {};
    EXPECT_EQ(boot_memscpy(dst, sizeof dst, "abcdef", 6), 4u);
    EXPECT_EQ(memcmp(dst, "abcd", 4), 0);
    EXPECT_EQ(boot_memscpy(dst, sizeof dst, "z", 1), 1u);
    EXPECT_EQ(memcmp(dst, "zbcd", 4), 0);

    char overlap[8] = "abcdefg";
    EXPECT_EQ(boot_memsmove(overlap + 2, 6, overlap, 5), 5u);
    EXPECT_STREQ(overlap, "ababcde");
}

TEST(BootString, CaseInsensitiveComparison) {
    EXPECT_EQ(boot_strcasecmp("Program", "pROGRAM"), 0);
    EXPECT_LT(boot_strcasecmp("abc", "abd"), 0);
    EXPECT_GT(boot_strcasecmp("abcd", "ABC"), 0);
    EXPECT_EQ(boot_strncasecmp("READx", "ready", 4), 0);
    EXPECT_NE(boot_strncasecmp("READx", "ready", 5), 0);
    EXPECT_EQ(boot_strnlen("abc", 2), 2u);
}

}  // namespace
