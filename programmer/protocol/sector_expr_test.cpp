#include "programmer/protocol/sector_expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct number_case {
    const char* text;
    bool ok;
    uint64_t value;
};

TEST(ParseNumber, Table) {
    const number_case cases[] = {
        {"0", true, 0},
        {"123", true, 123},
        {"  42", true, 42},
        {"+7", true, 7},
        {"-1", true, UINT64_MAX},
        {"0x1F", true, 31},
        {"0X10", true, 16},
        {"017", true, 15},
        {"09", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"0x", false, 0},
        {"12a", false, 0},
        {"12 ", false, 0},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"0xffffffffffffffff", true, UINT64_MAX},
        {"0x10000000000000000", false, 0},
        {"--1", false, 0},
    };
    for (const number_case& c : cases) {
        bool ok = !c.ok;
        const uint64_t v = parse_number(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

struct expr_case {
    const char* text;
    bool ok;
    uint64_t value;
};

TEST(SectorExpression, EvaluatesWhereBothGroupingsAgree) {
    const expr_case cases[] = {
        {"967", true, 967},
        {"2*(3+4)", true, 14},
        {"8/2*2", true, 8},
        {"(10-4)-3", true, 3},
        {"10-(4-3)", true, 9},
        {"1+2+3", true, 6},
        {"2*3*4", true, 24},
        {"1000-33", true, 967},
        {"100/10/2", false, 0},  // host grouping 100/(10/2) = 20, ordinary 5
        {"10-4-3", false, 0},    // host 9, ordinary 3
        {"10-4+3", false, 0},    // host 10-(4+3) = 3, ordinary 9
        {"10-4+0", true, 6},     // both readings agree
        {"2*6/3", true, 4},      // host 2*(6/3) = 4, ordinary 12/3 = 4
        {"2*7/3", true, 4},      // 2*(7/3) = 4 and 14/3 = 4
        {"2*5/3", false, 0},     // host 2*(5/3) = 2, ordinary 10/3 = 3
        {"5/0", false, 0},
        {"(1+2", false, 0},
        {"1+2)", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        // Numbers with no operator between them leave two values: never the last one alone.
        {"1 2", false, 0},
        {"5 6", false, 0},
        {"0x800", false, 0},
        {"1e3", false, 0},
        {"0x800+1", false, 0},
        {"(2)(3)", false, 0},
        {" 1000 - 33 ", true, 967},
        {"\t2 *\t( 3 + 4 )", true, 14},
        {"1+2+3+4+5+6+7", true, 28},
        {"1+2+3+4+5+6+7+8", false, 0},   // eight numbers
        {"1234567890123456", false, 0},  // sixteen digits
        {"123456789012345", true, 123456789012345ull},
        {"09", false, 0},
        {"010", true, 8},
        {"-5", true, static_cast<uint64_t>(0) - 5},
    };
    for (const expr_case& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(sector_expr_evaluate(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(SectorExpression, OperatorStackIsBounded) {
    std::string deep(17, '(');
    deep += "1";
    deep += std::string(17, ')');
    uint64_t v = 0;
    EXPECT_TRUE(sector_expr_evaluate(deep.c_str(), &v));
    EXPECT_EQ(v, 1u);
    const std::string deeper = "(" + deep + ")";
    EXPECT_FALSE(sector_expr_evaluate(deeper.c_str(), &v));
}

TEST(TextReplaceAll, ReplacesInPlaceAndNeverGrows) {
    char text[64] = "NUM_DISK_SECTORS-NUM_DISK_SECTORS.";
    EXPECT_TRUE(text_replace_all(text, "NUM_DISK_SECTORS", "1000"));
    EXPECT_STREQ(text, "1000-1000.");
    EXPECT_TRUE(text_replace_all(text, ".", ""));
    EXPECT_STREQ(text, "1000-1000");
    EXPECT_FALSE(text_replace_all(text, "1", "11"));
    EXPECT_STREQ(text, "1000-1000");
}

}  // namespace
