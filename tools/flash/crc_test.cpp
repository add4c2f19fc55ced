#include "tools/flash/crc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/flash/testing/test_support.h"

namespace flash {
namespace {

using testing::bitwise_crc32;

TEST(Crc32, CheckValueAndPiecesAgreeWithBitwiseForm) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
    std::vector<uint8_t> data(16384 + 92);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    uint32_t whole = crc32(data.data(), data.size());
    EXPECT_EQ(whole, bitwise_crc32(data.data(), data.size()));
    EXPECT_EQ(crc32(data.data() + 100, data.size() - 100, crc32(data.data(), 100)), whole);
}

TEST(Crc16, CheckValueAndPiecesChain) {
    const std::string check = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xD64E);
    EXPECT_EQ(crc16(nullptr, 0, 0x1234), 0x1234);
    std::vector<uint8_t> data(65536);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i ^ (i >> 8));
    }
    EXPECT_EQ(crc16(data.data() + 65535, 1, crc16(data.data(), 65535)),
              crc16(data.data(), data.size()));
}

}  // namespace
}  // namespace flash
