#include "tools/flash/crc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flash {
namespace {

// Bit by bit, straight from the polynomial, to check the table-driven version against.
uint32_t slow_crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
    }
    return ~c;
}

TEST(Crc32, CheckValueAndPiecesAgreeWithBitwiseForm) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
    std::vector<uint8_t> data(16384 + 92);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    uint32_t whole = crc32(data.data(), data.size());
    EXPECT_EQ(whole, slow_crc32(data.data(), data.size()));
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
