#include "programmer/platform/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "programmer/platform/boot_error.h"
#include "programmer/platform/testing/platform_test_support.h"

namespace {

const uint8_t* digits() {
    return reinterpret_cast<const uint8_t*>("123456789");
}

TEST(Crc, CheckValuesOfTheNineDigits) {
    EXPECT_EQ(crc16_step(0, digits(), 9), 0xD64E);
    EXPECT_EQ(crc16_over_long(digits(), 9, 0), 0xD64E);
    EXPECT_EQ(crc16_calc(digits(), 9, 0), 0xD64E);
    EXPECT_EQ(crc32_reflected(digits(), 9), 0xCBF43926u);
}

TEST(Crc, TablesHoldTheirPolynomials) {
    EXPECT_EQ(crc16_table[1], 0x1021);
    EXPECT_EQ(crc16_table[2], 0x2042);
    EXPECT_EQ(crc16_table[3], 0x3063);
    EXPECT_EQ(crc16_table[255], 0x1EF0);
    EXPECT_EQ(crc16_reflected_table[1], 0x1189);
    EXPECT_EQ(crc32_table[1], 0x04C11DB7u);
    EXPECT_EQ(crc32_reflected_table[1], 0x77073096u);
}

TEST(Crc, Crc16PassesChainExactly) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    const uint16_t whole = crc16_step(0x1234, data.data(), 1000);
    const uint16_t first = crc16_step(0x1234, data.data(), 333);
    EXPECT_EQ(crc16_step(first, data.data() + 333, 667), whole);
}

TEST(Crc, LongRunsSplitAt65535Bytes) {
    std::vector<uint8_t> data(65536 * 2 + 17);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>((i * 31) ^ (i >> 8));
    }
    // 65,535 bytes: one pass.
    EXPECT_EQ(crc16_over_long(data.data(), 65535, 0), crc16_step(0, data.data(), 65535));
    // 65,536 bytes: 65,535 + 1, the same value as one computation over all of it.
    const uint16_t two = crc16_step(crc16_step(0, data.data(), 65535), data.data() + 65535, 1);
    EXPECT_EQ(crc16_over_long(data.data(), 65536, 0), two);
    // A length whose low 16 bits are small must not be cut to 16 bits.
    uint16_t chained = 0;
    for (size_t off = 0; off < data.size(); off += 1000) {
        const size_t n = std::min<size_t>(1000, data.size() - off);
        chained = crc16_step(chained, data.data() + off, static_cast<uint16_t>(n));
    }
    EXPECT_EQ(crc16_over_long(data.data(), data.size(), 0), chained);
}

TEST(Crc, EmptyInputs) {
    EXPECT_EQ(crc16_over_long(digits(), 0, 0xBEEF), 0xBEEF);
    EXPECT_EQ(crc32_reflected(nullptr, 9), 0u);
    EXPECT_EQ(crc32_reflected(digits(), 0), 0u);
}

TEST(Crc, ReflectBits) {
    struct row {
        uint32_t value, count, expected;
    };
    const row rows[] = {
        {1, 8, 0x80},
        {0x80000000, 32, 1},
        {0x0F, 8, 0xF0},
        {0x1FF, 8, 0xFF},
        {0x12345678, 32, 0x1E6A2C48},
        {1, 0, 0},
        {1, 40, 0},               // bit 0 would land at 39
        {0x100, 40, 0x80000000},  // bit 8 lands at 31
    };
    for (const row& r : rows) {
        EXPECT_EQ(reflect_bits(r.value, r.count), r.expected) << r.value << " " << r.count;
    }
}

TEST(Crc, NullBufferOfACrc16PassIsFatal) {
    platform_test::fixture_board board;
    EXPECT_EQ(platform_test::run([] { crc16_step(0, nullptr, 4); }), platform_test::outcome::reset);
    EXPECT_EQ(boot_err.record.first.code, 0x72u);
    EXPECT_EQ(boot_err.record.first.line, 679u);
    EXPECT_STREQ(boot_err.record.first.file, "crc");
}

}  // namespace
