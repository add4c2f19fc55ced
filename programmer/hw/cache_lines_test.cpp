#include "programmer/hw/cache_lines.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

TEST(cache_lines_test, spans_and_partial_ends) {
    struct {
        uint32_t addr;
        uint32_t size;
        uint32_t first;
        uint32_t last;
        bool first_partial;
        bool last_partial;
    } cases[] = {
        {0x86770000, 0x200, 0x86770000, 0x867701c0, false, false},  // whole lines
        {0x86770010, 0x40, 0x86770000, 0x86770040, true, true},     // straddles two lines
        {0x86770004, 4, 0x86770000, 0x86770000, true, true},        // inside one line
        {0x86770000, 1, 0x86770000, 0x86770000, false, true},
        {0x8677003f, 1, 0x86770000, 0x86770000, true, false},
        {0x86770040, 0x41, 0x86770040, 0x86770080, false, true},
        {0xffffffc0, 0x40, 0xffffffc0, 0xffffffc0, false, false},  // top line of the space
        {0xffffffe0, 0x100, 0xffffffc0, 0xffffffc0, true, false},  // clipped at the top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        line_span s{};
        ASSERT_TRUE(cache_line_span(c.addr, c.size, 64, &s));
        EXPECT_EQ(s.first, c.first);
        EXPECT_EQ(s.last, c.last);
        EXPECT_EQ(s.first_partial, c.first_partial);
        EXPECT_EQ(s.last_partial, c.last_partial);
    }
    line_span s{};
    EXPECT_FALSE(cache_line_span(0x1000, 0, 64, &s));
}

}  // namespace
}  // namespace hw
