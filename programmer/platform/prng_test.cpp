#include "programmer/platform/prng.h"

#include <gtest/gtest.h>

#include <array>

#include "programmer/platform/prng_regs.h"
#include "programmer/platform/testing/platform_test_support.h"

namespace {

using platform_test::fixture_board;

TEST(Prng, ReadsWholeWordsLeastSignificantByteFirst) {
    fixture_board board;
    board.prng.words = {0x44332211, 0x88776655};
    std::array<uint8_t, 6> buf{};
    buf.fill(0xee);
    ASSERT_EQ(prng_get_data(buf.data(), 4), PRNG_OK);
    EXPECT_EQ(buf, (std::array<uint8_t, 6>{0x11, 0x22, 0x33, 0x44, 0xee, 0xee}));
    EXPECT_EQ(board.prng.data_reads, 1u);
    EXPECT_EQ(board.prng.config, PRNG_CONFIG_VALUE);
    EXPECT_EQ(board.prng.control, PRNG_CONTROL_ENABLE);

    // Five bytes: two words, one byte of the second.
    board.prng.words = {0x44332211, 0x88776655};
    board.prng.data_reads = 0;
    buf.fill(0xee);
    ASSERT_EQ(prng_get_data(buf.data(), 5), PRNG_OK);
    EXPECT_EQ(buf, (std::array<uint8_t, 6>{0x11, 0x22, 0x33, 0x44, 0x55, 0xee}));
    EXPECT_EQ(board.prng.data_reads, 2u);
}

TEST(Prng, RefusedRequests) {
    fixture_board board;
    uint8_t b[4] = {1, 2, 3, 4};
    EXPECT_EQ(prng_get_data(nullptr, 4), PRNG_ERR_ARG);
    EXPECT_EQ(prng_get_data(b, 0), PRNG_ERR_ARG);

    board.prng.locked = true;
    EXPECT_EQ(prng_get_data(b, 4), PRNG_ERR_LOCKED);
    EXPECT_EQ(b[0], 1);  // untouched
    EXPECT_EQ(board.prng.data_reads, 0u);
}

TEST(Prng, SilentBlockTimesOutInsteadOfHanging) {
    fixture_board board;
    uint8_t b[4] = {};
    board.prng.never_writable = true;
    EXPECT_EQ(prng_get_data(b, 4), PRNG_ERR_TIMEOUT);
    board.prng.never_writable = false;
    board.prng.never_ready = true;
    EXPECT_EQ(prng_get_data(b, 4), PRNG_ERR_TIMEOUT);
}

}  // namespace
