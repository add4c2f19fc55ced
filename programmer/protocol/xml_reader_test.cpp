#include "programmer/protocol/xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct token {
    int kind;
    std::string text;  // tag name, "name=value", or comment span
    bool operator==(const token& o) const { return kind == o.kind && text == o.text; }
};

std::string span(const xml_reader& r, uint64_t a, uint64_t b) {
    return std::string(r.buffer + a, r.buffer + b);
}

std::vector<token> tokens(const std::string& doc) {
    xml_reader r{};
    xml_reader_init(&r, doc.data(), doc.size());
    std::vector<token> out;
    for (int t = xml_next_token(&r); t != XML_TOKEN_NONE; t = xml_next_token(&r)) {
        std::string text;
        if (t == XML_TOKEN_START_TAG || t == XML_TOKEN_END) {
            text = span(r, r.tag_name_start, r.tag_name_end);
        } else if (t == XML_TOKEN_ATTRIBUTE) {
            text = span(r, r.attr_name_start, r.attr_name_end) + "=" +
                   span(r, r.attr_value_start, r.attr_value_end);
        } else if (t == XML_TOKEN_COMMENT) {
            text = span(r, r.comment_start, r.comment_end);
        } else if (t == XML_TOKEN_TEXT) {
            text = std::string(r.buffer + r.text_start, r.buffer + r.position - 1);
        }
        out.push_back({t, text});
    }
    return out;
}

struct tokenizer_case {
    const char* name;
    const char* doc;
    std::vector<token> want;
};

void PrintTo(const tokenizer_case& c, std::ostream* os) {
    *os << c.name;
}

class TokenizerTable : public ::testing::TestWithParam<tokenizer_case> {};

TEST_P(TokenizerTable, YieldsTokens) {
    const tokenizer_case& c = GetParam();
    EXPECT_EQ(tokens(c.doc), c.want) << c.doc;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, TokenizerTable,
    ::testing::Values(
        tokenizer_case{"declaration",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
                       {{1, "?xml"}, {2, "version=1.0"}, {2, "encoding=UTF-8"}, {4, "?xml"}}},
        tokenizer_case{"self_closing",
                       "<data><nop /></data>",
                       {{1, "data"}, {1, "nop"}, {4, "nop"}, {4, "data"}}},
        tokenizer_case{"self_closing_no_blank",
                       "<data><nop/></data>",
                       {{1, "data"}, {1, "nop"}, {4, "nop"}, {4, "data"}}},
        tokenizer_case{"empty_value", "<a b=\"\"/>", {{1, "a"}, {2, "b="}, {4, "a"}}},
        tokenizer_case{
            "single_quotes_skipped", "<a b='x' c=\"y\"/>", {{1, "a"}, {2, "b=y"}, {4, "a"}}},
        tokenizer_case{"comment_between", "<!--hi--><a></a>", {{5, "hi"}, {1, "a"}, {4, "a"}}},
        tokenizer_case{"comment_inside",
                       "<a><!--x y--><b/></a>",
                       {{1, "a"}, {5, "x y"}, {1, "b"}, {4, "b"}, {4, "a"}}},
        tokenizer_case{"text", "<a>hello</a>", {{1, "a"}, {3, "hello"}, {4, "a"}}},
        tokenizer_case{"leading_text_ends", "x<a/>", {}},
        tokenizer_case{"underscore_in_tag_is_error", "<data><my_tag/></data>", {{1, "data"}}},
        tokenizer_case{
            "attr_name_any_char", "<a x_y-z=\"1\"/>", {{1, "a"}, {2, "x_y-z=1"}, {4, "a"}}},
        tokenizer_case{
            "blank_before_equals_joins_name", "<a x =\"1\"/>", {{1, "a"}, {2, "x =1"}, {4, "a"}}},
        tokenizer_case{"digit_in_tag", "<a1></a1>", {{1, "a1"}, {4, "a1"}}},
        tokenizer_case{"bad_start_at_top", "<1a/>", {}},
        tokenizer_case{"stray_char_between_attrs", "<a b=\"1\" =\"2\"/>", {{1, "a"}, {2, "b=1"}}}),
    [](const ::testing::TestParamInfo<tokenizer_case>& info) { return info.param.name; });

TEST(XmlReader, CommentDoesNotChangeDepth) {
    const std::string doc = "<a><!--c--></a>";
    xml_reader r{};
    xml_reader_init(&r, doc.data(), doc.size());
    EXPECT_EQ(xml_next_token(&r), XML_TOKEN_START_TAG);
    EXPECT_EQ(r.depth, 1u);
    EXPECT_EQ(xml_next_token(&r), XML_TOKEN_COMMENT);
    EXPECT_EQ(r.depth, 1u);
    EXPECT_EQ(xml_next_token(&r), XML_TOKEN_END);
    EXPECT_EQ(r.depth, 0u);
}

TEST(XmlReader, ErrorLeavesPositionAfterOffendingCharacter) {
    const std::string doc = "  x<a/>";
    xml_reader r{};
    xml_reader_init(&r, doc.data(), doc.size());
    EXPECT_EQ(xml_next_token(&r), XML_TOKEN_NONE);
    EXPECT_EQ(r.position, 3u);
}

TEST(XmlReader, GettersRefuseShortBuffersAndLeaveThemUntouched) {
    const std::string doc = "<program start_sector=\"12\"/>";
    xml_reader r{};
    xml_reader_init(&r, doc.data(), doc.size());
    ASSERT_EQ(xml_next_token(&r), XML_TOKEN_START_TAG);
    char out[8] = "zzzzzzz";
    EXPECT_EQ(xml_get_tag_name(&r, out, 7), 0);  // "program" needs 8
    EXPECT_STREQ(out, "zzzzzzz");
    EXPECT_EQ(xml_get_tag_name(&r, out, 8), 1);
    EXPECT_STREQ(out, "program");
    ASSERT_EQ(xml_next_token(&r), XML_TOKEN_ATTRIBUTE);
    char name[32];
    char value[3];
    EXPECT_EQ(xml_get_attr_name(&r, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "start_sector");
    EXPECT_EQ(xml_get_attr_value(&r, value, sizeof(value)), 1);
    EXPECT_STREQ(value, "12");
    EXPECT_EQ(xml_get_attr_value(&r, value, 2), 0);
}

TEST(XmlReader, NameTestsFoldCaseAndNeedTheWholeName) {
    const std::string doc = "<PROGRAM Start_Sector=\"1\"/>";
    xml_reader r{};
    xml_reader_init(&r, doc.data(), doc.size());
    ASSERT_EQ(xml_next_token(&r), XML_TOKEN_START_TAG);
    EXPECT_TRUE(xml_tag_name_is(&r, "program"));
    EXPECT_FALSE(xml_tag_name_is(&r, "prog"));
    EXPECT_FALSE(xml_tag_name_is(&r, "programs"));
    ASSERT_EQ(xml_next_token(&r), XML_TOKEN_ATTRIBUTE);
    EXPECT_TRUE(xml_attr_name_is(&r, "start_sector"));
    EXPECT_FALSE(xml_attr_name_is(&r, "start_sectorx"));
}

TEST(XmlReader, StaleMarksOfAnEarlierBufferAreNeverRead) {
    const std::string long_doc = "<averyveryverylongname/>";
    const std::string short_doc = "<a";
    xml_reader r{};
    xml_reader_init(&r, long_doc.data(), long_doc.size());
    ASSERT_EQ(xml_next_token(&r), XML_TOKEN_START_TAG);
    xml_reader_init(&r, short_doc.data(), short_doc.size());
    char out[64];
    EXPECT_EQ(xml_get_tag_name(&r, out, sizeof(out)), 0);
    EXPECT_FALSE(xml_tag_name_is(&r, "averyveryverylongname"));
}

TEST(XmlReader, DetachedReaderYieldsNothing) {
    xml_reader r{};
    xml_reader_init(&r, nullptr, 0);
    EXPECT_EQ(xml_next_token(&r), XML_TOKEN_NONE);
}

TEST(StrncasecmpAscii, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(strncasecmp_ascii("DATA", "data", 4), 0);
    EXPECT_EQ(strncasecmp_ascii("abc", "abd", 2), 0);
    EXPECT_LT(strncasecmp_ascii("abc", "abd", 3), 0);
    EXPECT_EQ(strncasecmp_ascii("ab", "ab", 10), 0);
    EXPECT_NE(strncasecmp_ascii("\xC4", "\xE4", 1), 0);  // no folding beyond A-Z
    EXPECT_EQ(strncasecmp_ascii("[", "{", 1), '[' - '{');
}

}  // namespace
