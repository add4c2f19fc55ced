#include "programmer/security/der.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(der, element_headers) {
    // A length above the maximum, with all its content present.
    std::vector<uint8_t> huge = {0x30, 0x83, 0x01, 0x00, 0x00};
    huge.resize(huge.size() + 0x10000);
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int want;
        uint32_t tag, len, left;  // tag, content length and what remains after, when read
    } cases[] = {
        {"short form", {0x02, 0x01, 0x05, 0xEE}, 0, der_integer, 1, 1},
        {"one length byte", {0x30, 0x81, 0x02, 0xAA, 0xBB}, 0, der_sequence, 2, 0},
        {"four length bytes", {0x30, 0x84, 0, 0, 0, 1, 0xAA}, 0, der_sequence, 1, 0},
        {"context class keeps its byte", {0xA0, 0x00}, 0, 0xA0, 0, 0},
        {"application class is 0", {0x61, 0x00}, 0, 0, 0, 0},
        {"empty input", {}, 3, 0, 0, 0},
        {"identifier only", {0x30}, 3, 0, 0, 0},
        {"high tag number", {0x1F, 0x01, 0x00}, 3, 0, 0, 0},
        {"indefinite length", {0x30, 0x80, 0x00, 0x00}, 3, 0, 0, 0},
        {"five length bytes", {0x30, 0x85, 0, 0, 0, 0, 1, 0xAA}, 3, 0, 0, 0},
        {"length bytes cut off", {0x30, 0x82, 0x00}, 3, 0, 0, 0},
        {"length above the maximum", huge, 3, 0, 0, 0},
        {"content past the end", {0x30, 0x03, 0xAA, 0xBB}, 3, 0, 0, 0},
    };
    for (auto& c : cases) {
        der_cursor cur;
        der_init(&cur, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        uint32_t tag = 0xdead;
        der_cursor content{};
        const uint8_t* start = nullptr;
        ASSERT_EQ(der_next(&cur, &tag, &content, &start), c.want) << c.what;
        if (c.want != 0) {
            // A refused element leaves the cursor where it was.
            EXPECT_EQ(cur.pos, c.bytes.data()) << c.what;
            EXPECT_EQ(cur.remaining, c.bytes.size()) << c.what;
            continue;
        }
        EXPECT_EQ(tag, c.tag) << c.what;
        EXPECT_EQ(start, c.bytes.data()) << c.what;
        EXPECT_EQ(content.remaining, c.len) << c.what;
        EXPECT_EQ(content.pos + content.remaining, c.bytes.data() + c.bytes.size() - c.left)
            << c.what;
        EXPECT_EQ(cur.remaining, c.left) << c.what;
        EXPECT_EQ(cur.pos, c.bytes.data() + c.bytes.size() - c.left) << c.what;
    }
}

TEST(der, inner_elements_are_bounded_by_their_parent) {
    // The inner integer claims five bytes; they exist in the buffer but not inside the parent.
    const uint8_t bytes[] = {0x30, 0x02, 0x02, 0x05, 1, 2, 3, 4, 5};
    der_cursor cur, outer, inner;
    uint32_t tag;
    der_init(&cur, bytes, sizeof bytes);
    ASSERT_EQ(der_next(&cur, &tag, &outer), 0);
    EXPECT_EQ(der_next(&outer, &tag, &inner), 3);

    // Skipping counts whole elements and stops at the end.
    const uint8_t two[] = {0x05, 0x00, 0x04, 0x01, 0xAA};
    der_init(&cur, two, sizeof two);
    EXPECT_EQ(der_skip(&cur, 2), 0);
    EXPECT_TRUE(der_at_end(&cur));
    der_init(&cur, two, sizeof two);
    EXPECT_EQ(der_skip(&cur, 3), 3);
}

}  // namespace
