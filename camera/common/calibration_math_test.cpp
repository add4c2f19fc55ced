#include "camera/calibration_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumetra {
namespace {

TEST(ToUnsigned, ConvertsAsTheTargetDoes) {
    struct Case {
        double in;
        uint32_t out;
    };
    for (const Case& c :
         {Case{3.99, 3}, Case{0.0, 0}, Case{-0.5, 0}, Case{-1e9, 0},
          Case{4294967294.5, 4294967294u}, Case{5e9, UINT32_MAX},
          Case{std::numeric_limits<double>::infinity(), UINT32_MAX}, Case{std::nan(""), 0}}) {
        EXPECT_EQ(toUnsigned(c.in), c.out) << c.in;
    }
}

TEST(OtpChecksum, SumModulo255PlusOne) {
    const uint8_t none[1] = {};
    EXPECT_EQ(otpChecksum(none, 0), 1u);
    const uint8_t bytes[3] = {0xff, 0xff, 0x02};  // 512 % 255 = 2
    EXPECT_EQ(otpChecksum(bytes, 3), 3u);
    const uint8_t wrap[2] = {0xfe, 0x00};  // 254 + 1 = 255 still fits the stored byte
    EXPECT_EQ(otpChecksum(wrap, 2), 255u);
}

}  // namespace
}  // namespace lumetra
