#include "programmer/security/sha256.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(SECURITY_HAVE_OPENSSL)
#include <openssl/sha.h>
#endif

namespace {

std::string hex(const uint8_t* d, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

std::string digest_of(const std::string& text) {
    uint8_t d[32];
    sha256_digest(text.data(), static_cast<uint32_t>(text.size()), d);
    return hex(d, 32);
}

TEST(sha256, standard_vectors) {
    EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(sha256, null_context_and_empty_update_change_nothing) {
    sha256_init(nullptr);
    sha256_update(nullptr, nullptr, "x", 1);
    sha256_final(nullptr, nullptr, nullptr);
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, nullptr, "abc", 0);
    uint8_t d[32];
    sha256_final(&ctx, nullptr, d);
    EXPECT_EQ(hex(d, 32), digest_of(""));
}

TEST(sha256, caller_block_buffer_holds_the_partial_block) {
    sha256_ctx ctx;
    uint8_t block[64];
    sha256_init(&ctx);
    sha256_update(&ctx, block, "ab", 2);
    EXPECT_EQ(block[0], 'a');
    sha256_update(&ctx, block, "c", 1);
    uint8_t d[32];
    sha256_final(&ctx, block, d);
    EXPECT_EQ(hex(d, 32), digest_of("abc"));
}

TEST(sha256, bit_count_carries_into_the_high_word) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    ctx.bit_count[0] = 0xFFFFFFF8;  // one byte short of 2^32 bits
    sha256_update(&ctx, nullptr, "ab", 2);
    EXPECT_EQ(ctx.bit_count[1], 1u);
    EXPECT_EQ(ctx.bit_count[0], 8u);
}

#if defined(SECURITY_HAVE_OPENSSL)
std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

// Lengths around every padding boundary and beyond two blocks.
TEST(sha256, one_shot_matches_openssl_for_every_length_up_to_300) {
    auto data = random_bytes(300, 1);
    for (size_t n = 0; n <= data.size(); ++n) {
        uint8_t ours[32], theirs[32];
        sha256_digest(data.data(), static_cast<uint32_t>(n), ours);
        SHA256(data.data(), n, theirs);
        ASSERT_EQ(hex(ours, 32), hex(theirs, 32)) << "length " << n;
    }
}

TEST(sha256, every_two_and_three_piece_split_matches_openssl) {
    auto data = random_bytes(200, 2);
    uint8_t theirs[32];
    SHA256(data.data(), data.size(), theirs);
    const std::string want = hex(theirs, 32);
    for (uint32_t i = 0; i <= data.size(); ++i) {
        for (uint32_t j = i; j <= data.size(); j += 7) {
            sha256_ctx ctx;
            sha256_init(&ctx);
            sha256_update(&ctx, nullptr, data.data(), i);
            sha256_update(&ctx, nullptr, data.data() + i, j - i);
            sha256_update(&ctx, nullptr, data.data() + j, static_cast<uint32_t>(data.size()) - j);
            uint8_t ours[32];
            sha256_final(&ctx, nullptr, ours);
            ASSERT_EQ(hex(ours, 32), want) << "split " << i << "/" << j;
        }
    }
}

TEST(sha256, large_buffer_matches_openssl) {
    auto data = random_bytes(1 << 20, 3);
    uint8_t ours[32], theirs[32];
    sha256_digest(data.data(), static_cast<uint32_t>(data.size()), ours);
    SHA256(data.data(), data.size(), theirs);
    EXPECT_EQ(hex(ours, 32), hex(theirs, 32));
}
#endif

}  // namespace
