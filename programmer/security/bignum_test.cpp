#include "programmer/security/bignum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#if defined(SECURITY_HAVE_OPENSSL)
#include <openssl/bn.h>
#endif

namespace {

bignum from(const std::vector<uint8_t>& be) {
    bignum b;
    EXPECT_EQ(bignum_from_be_bytes(&b, be.data(), static_cast<uint32_t>(be.size())), 0);
    return b;
}

TEST(bignum, from_be_bytes_packs_words_and_trims_the_count) {
    bignum b;
    const uint8_t bytes[] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    ASSERT_EQ(bignum_from_be_bytes(&b, bytes, sizeof bytes), 0);
    EXPECT_EQ(b.words[0], 0x02030405u);
    EXPECT_EQ(b.words[1], 0x01u);
    EXPECT_EQ(b.count, 2u);
    EXPECT_EQ(bignum_from_be_bytes(&b, nullptr, 4), 6);
    EXPECT_EQ(bignum_from_be_bytes(&b, bytes, 0), 6);
    std::vector<uint8_t> big(513, 1);
    EXPECT_EQ(bignum_from_be_bytes(&b, big.data(), 513), 4);
    std::vector<uint8_t> zero(8, 0);
    ASSERT_EQ(bignum_from_be_bytes(&b, zero.data(), 8), 0);
    EXPECT_EQ(b.count, 1u);
}

TEST(bignum, add_sub_cmp_carry_and_borrow) {
    bignum a = from({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    bignum one = from({1});
    EXPECT_EQ(bignum_add(&a, &one, 2), 1u);
    EXPECT_EQ(a.words[0], 0u);
    EXPECT_EQ(a.words[1], 0u);
    EXPECT_EQ(bignum_sub(&a, &one, 2), -1);
    EXPECT_EQ(a.words[0], 0xFFFFFFFFu);
    EXPECT_EQ(a.words[1], 0xFFFFFFFFu);
    bignum b = from({0x01, 0x00, 0x00, 0x00, 0x00});
    bignum c = from({0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(bignum_cmp(&b, &c, 2), 1);
    EXPECT_EQ(bignum_cmp(&c, &b, 2), -1);
    EXPECT_EQ(bignum_cmp(&b, &b, 2), 0);
}

TEST(bignum, inverse_word_and_top_bit) {
    for (uint32_t n0 : {1u, 3u, 0xFFFFFFFFu, 0x12345679u, 0x80000001u}) {
        EXPECT_EQ(mont_inverse_word(n0) * n0, 1u) << n0;
    }
    bignum e = from({0x01, 0x00, 0x01});
    EXPECT_EQ(bignum_top_bit(&e, 1), 16);
    bignum z = from({0});
    EXPECT_EQ(bignum_top_bit(&z, 1), -1);
    EXPECT_EQ(bignum_top_bit(&z, bignum_words + 1), -2);
}

// A modulus whose top word is at least 0x40000000 and which is odd.
std::vector<uint8_t> modulus_bytes(std::mt19937& rng, size_t len) {
    std::vector<uint8_t> m(len);
    for (auto& b : m) {
        b = static_cast<uint8_t>(rng());
    }
    m[0] |= 0x40;
    m[len - 1] |= 1;
    return m;
}

TEST(bignum, mont_exp_refuses_bad_moduli_and_clears_the_result) {
    std::mt19937 rng(5);
    bignum scratch[4];
    bignum r, base = from({2}), e = from({3});
    struct {
        std::vector<uint8_t> m;
        const char* why;
    } cases[] = {
        {{0x40, 0, 0, 0, 0, 0, 0, 2}, "even"},
        {{0x3F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}, "top word below 0x40000000"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "one word"},
    };
    for (auto& c : cases) {
        bignum m = from(c.m);
        r.words[0] = 0x55;
        EXPECT_EQ(mont_exp(&r, &base, &e, &m, m.count, 1, scratch), -1) << c.why;
        EXPECT_EQ(r.words[0], 0u) << c.why;
    }
    bignum m = from(modulus_bytes(rng, 16));
    bignum too_big = m;
    EXPECT_EQ(mont_exp(&r, &too_big, &e, &m, m.count, 1, scratch), -1);
}

TEST(bignum, mont_exp_small_exponents) {
    std::mt19937 rng(6);
    bignum m = from(modulus_bytes(rng, 32));
    bignum base = from({7});
    bignum scratch[4], r;
    bignum zero = from({0});
    ASSERT_EQ(mont_exp(&r, &base, &zero, &m, m.count, 1, scratch), 0);
    EXPECT_EQ(r.words[0], 1u);
    bignum one = from({1});
    ASSERT_EQ(mont_exp(&r, &base, &one, &m, m.count, 1, scratch), 0);
    EXPECT_EQ(r.words[0], 7u);
    bignum three = from({3});
    ASSERT_EQ(mont_exp(&r, &base, &three, &m, m.count, 1, scratch), 0);
    EXPECT_EQ(r.words[0], 343u);
    EXPECT_EQ(r.words[1], 0u);
}

#if defined(SECURITY_HAVE_OPENSSL)
std::vector<uint8_t> to_be(const bignum& b, size_t len) {
    std::vector<uint8_t> out(len);
    for (size_t i = 0; i < len; ++i) {
        out[len - 1 - i] = static_cast<uint8_t>(b.words[i / 4] >> (8 * (i % 4)));
    }
    return out;
}

TEST(bignum, mont_exp_matches_openssl_on_random_inputs) {
    std::mt19937 rng(7);
    BN_CTX* bctx = BN_CTX_new();
    const size_t sizes[] = {8, 12, 64, 128, 200, 256, 384, 508, 512};
    for (size_t len : sizes) {
        for (int round = 0; round < 6; ++round) {
            auto mb = modulus_bytes(rng, len);
            std::vector<uint8_t> bb(len);
            for (auto& x : bb) {
                x = static_cast<uint8_t>(rng());
            }
            bb[0] &= 0x3F;  // below the modulus
            std::vector<uint8_t> eb;
            switch (round) {
                case 0:
                    eb = {3};
                    break;
                case 1:
                    eb = {1, 0, 1};
                    break;
                case 2:
                    eb = {2};
                    break;
                default:
                    eb.resize(1 + rng() % 8);
                    for (auto& x : eb) {
                        x = static_cast<uint8_t>(rng());
                    }
                    eb[0] |= 1;
            }
            bignum m = from(mb), b = from(bb), e = from(eb), r, scratch[4];
            ASSERT_EQ(mont_exp(&r, &b, &e, &m, m.count, e.count, scratch), 0) << len;
            BIGNUM* M = BN_bin2bn(mb.data(), static_cast<int>(mb.size()), nullptr);
            BIGNUM* B = BN_bin2bn(bb.data(), static_cast<int>(bb.size()), nullptr);
            BIGNUM* E = BN_bin2bn(eb.data(), static_cast<int>(eb.size()), nullptr);
            BIGNUM* R = BN_new();
            BN_mod_exp(R, B, E, M, bctx);
            std::vector<uint8_t> want(len);
            BN_bn2binpad(R, want.data(), static_cast<int>(len));
            EXPECT_EQ(to_be(r, len), want) << "len " << len << " round " << round;
            BN_free(M);
            BN_free(B);
            BN_free(E);
            BN_free(R);
        }
    }
    BN_CTX_free(bctx);
}
#endif

}  // namespace
