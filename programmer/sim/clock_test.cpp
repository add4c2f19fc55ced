#include "programmer/sim/clock.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(clock_test, advances_in_nanoseconds_without_32_bit_overflow) {
    clock c;
    EXPECT_EQ(c.now_ns(), 0u);
    c.advance_us(5'000'000);  // 5 s: past 2^32 ns
    c.advance_ns(7);
    EXPECT_EQ(c.now_ns(), 5'000'000'007ull);
    c.reset();
    EXPECT_EQ(c.now_ns(), 0u);
}

}  // namespace
}  // namespace sim
