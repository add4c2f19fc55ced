#include "programmer/protocol/xml_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const xml_writer& w) {
    return std::string(w.buffer, w.length);
}

TEST(XmlWriter, PiecesFormatAsTheElementsNeed) {
    char buf[128];
    xml_writer w{};
    xml_writer_init(&w, buf, sizeof(buf));
    EXPECT_EQ(xml_write_start_tag(&w, "data"), 1);
    EXPECT_EQ(xml_write_open_tag(&w, "response"), 1);
    EXPECT_EQ(xml_write_attr(&w, "value", "ACK"), 1);
    EXPECT_EQ(xml_write_attr_raw(&w, "rawmode", "truex", 4), 1);
    EXPECT_EQ(xml_write_close_empty(&w), 1);
    EXPECT_EQ(xml_write_end_tag(&w, "data"), 1);
    EXPECT_EQ(text(w), "<data><response value=\"ACK\" rawmode=\"true\" /></data>");
}

TEST(XmlWriter, ValuesAreNotEscaped) {
    char buf[64];
    xml_writer w{};
    xml_writer_init(&w, buf, sizeof(buf));
    ASSERT_EQ(xml_write_attr(&w, "value", "a\"<b"), 1);
    EXPECT_EQ(text(w), " value=\"a\"<b\"");
}

TEST(XmlWriter, AppendsThatDoNotFitAreRefusedWhole) {
    char buf[10];
    xml_writer w{};
    xml_writer_init(&w, buf, sizeof(buf));
    ASSERT_EQ(xml_write_raw(&w, "12345", 5), 1);
    // Formatted text needs less than the free space (5 bytes): 4 characters fit, 5 do not.
    EXPECT_EQ(xml_write_fmt(&w, "%s", "abcde"), 0);
    EXPECT_EQ(w.length, 5u);
    EXPECT_EQ(xml_write_fmt(&w, "%s", "abcd"), 1);
    EXPECT_EQ(w.length, 9u);
    EXPECT_EQ(xml_write_raw(&w, "xy", 2), 0);
    EXPECT_EQ(xml_write_raw(&w, "x", 1), 1);
    EXPECT_EQ(text(w), "12345abcdx");
}

TEST(XmlWriter, RawAttributeChecksItsWholeLength) {
    char buf[12];
    xml_writer w{};
    xml_writer_init(&w, buf, sizeof(buf));
    // " n=\"" + 6 + "\"" = 1 + 1 + 2 + 6 + 1 = 11 <= 12
    EXPECT_EQ(xml_write_attr_raw(&w, "n", "abcdefgh", 8), 0);
    EXPECT_EQ(w.length, 0u);
    EXPECT_EQ(xml_write_attr_raw(&w, "n", "abcdefgh", 7), 1);
    EXPECT_EQ(text(w), " n=\"abcdefg\"");
}

TEST(XmlWriter, ResetEmptiesTheBuffer) {
    char buf[16];
    xml_writer w{};
    xml_writer_init(&w, buf, sizeof(buf));
    ASSERT_EQ(xml_write_raw(&w, "abc", 3), 1);
    xml_writer_reset(&w);
    EXPECT_EQ(w.length, 0u);
    ASSERT_EQ(xml_write_raw(&w, "d", 1), 1);
    EXPECT_EQ(text(w), "d");
}

}  // namespace
