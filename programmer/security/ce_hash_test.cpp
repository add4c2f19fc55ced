#include "programmer/security/ce_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "programmer/security/testing/sec_chip.h"

#if defined(SECURITY_HAVE_OPENSSL)
#include <openssl/sha.h>
#endif

namespace {

using sectest::sec_chip;

class ce_hash_test : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(ce_hash_engine_init(), ce_hash_ok); }
    void TearDown() override {
        if (handle != nullptr) {
            ce_hash_ctx_free(&handle);
        }
        ce_hash_engine_deinit();
    }

    std::vector<uint8_t> hash(uint32_t type, const std::vector<uint8_t>& data,
                              const std::vector<size_t>& pieces) {
        EXPECT_EQ(ce_hash_ctx_new(&handle, type), ce_hash_ok);
        size_t pos = 0;
        for (size_t n : pieces) {
            ce_data_desc d{data.data() + pos, static_cast<uint32_t>(n)};
            EXPECT_EQ(ce_hash_update(&handle, &d, 1), ce_hash_ok);
            pos += n;
        }
        std::vector<uint8_t> out(32);
        ce_digest_desc dd{out.data(), 32};
        EXPECT_EQ(ce_hash_final(&handle, &dd), ce_hash_ok);
        out.resize(dd.len);
        ce_hash_ctx_free(&handle);
        return out;
    }

    std::vector<uint8_t> hash_all(uint32_t type, const std::vector<uint8_t>& data) {
        EXPECT_EQ(ce_hash_ctx_new(&handle, type), ce_hash_ok);
        ce_data_desc d{data.data(), static_cast<uint32_t>(data.size())};
        std::vector<uint8_t> out(32);
        ce_digest_desc dd{out.data(), 32};
        EXPECT_EQ(ce_hash_all(&handle, &d, 1, &dd), ce_hash_ok);
        out.resize(dd.len);
        ce_hash_ctx_free(&handle);
        return out;
    }

    std::vector<uint32_t> block_sizes() const {
        std::vector<uint32_t> v;
        for (const auto& op : chip.crypto.engine->operations()) {
            v.push_back(op.length);
        }
        return v;
    }
    std::vector<bool> last_flags() const {
        std::vector<bool> v;
        for (const auto& op : chip.crypto.engine->operations()) {
            v.push_back((op.hash_cfg & ce_regs::hash_cfg_last) != 0);
        }
        return v;
    }

    sec_chip chip;
    ce_hash_handle* handle = nullptr;
};

std::vector<uint8_t> bytes(size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

TEST_F(ce_hash_test, block_structure_follows_the_buffering_rules) {
    struct {
        std::vector<size_t> pieces;
        std::vector<uint32_t> blocks;
    } cases[] = {
        {{64}, {64}},          {{65}, {64, 1}},   {{10, 54}, {64}},
        {{200}, {64, 128, 8}}, {{128}, {64, 64}}, {{}, {0}},
    };
    for (auto& c : cases) {
        size_t total = 0;
        for (size_t n : c.pieces) {
            total += n;
        }
        chip.crypto.engine->clear_log();
        hash(ce_sha256, bytes(total), c.pieces);
        EXPECT_EQ(block_sizes(), c.blocks) << "total " << total;
        auto last = last_flags();
        for (size_t i = 0; i < last.size(); ++i) {
            EXPECT_EQ(last[i], i + 1 == last.size());
        }
    }
}

TEST_F(ce_hash_test, hash_all_splits_at_the_maximum_chunk) {
    hash_all(ce_sha256, bytes(32705));
    EXPECT_EQ(block_sizes(), (std::vector<uint32_t>{32704, 1}));
    chip.crypto.engine->clear_log();
    hash_all(ce_sha1, bytes(2 * 32704));
    EXPECT_EQ(block_sizes(), (std::vector<uint32_t>{32704, 32704}));
}

TEST_F(ce_hash_test, empty_message_digests) {
    auto sha1 = hash(ce_sha1, {}, {});
    auto sha256 = hash_all(ce_sha256, {});
    ASSERT_EQ(sha1.size(), 20u);
    ASSERT_EQ(sha256.size(), 32u);
    EXPECT_EQ(sha1[0], 0xda);
    EXPECT_EQ(sha1[19], 0x09);
    EXPECT_EQ(sha256[0], 0xe3);
    EXPECT_EQ(sha256[31], 0x55);
}

#if defined(SECURITY_HAVE_OPENSSL)
TEST_F(ce_hash_test, digests_match_openssl_in_pieces_and_whole) {
    for (size_t n : {1u, 55u, 56u, 63u, 64u, 65u, 1000u, 32704u, 32769u, 70000u}) {
        auto data = bytes(n, static_cast<unsigned>(n));
        uint8_t s1[20], s256[32];
        SHA1(data.data(), n, s1);
        SHA256(data.data(), n, s256);
        const std::vector<uint8_t> want1(s1, s1 + 20), want256(s256, s256 + 32);
        EXPECT_EQ(hash_all(ce_sha1, data), want1) << n;
        EXPECT_EQ(hash_all(ce_sha256, data), want256) << n;
        std::vector<size_t> pieces;
        for (size_t left = n, step = 1; left > 0; step = step * 3 + 1) {
            size_t k = std::min(left, step);
            pieces.push_back(k);
            left -= k;
        }
        EXPECT_EQ(hash(ce_sha1, data, pieces), want1) << n;
        EXPECT_EQ(hash(ce_sha256, data, pieces), want256) << n;
    }
}
#endif

TEST_F(ce_hash_test, argument_errors) {
    EXPECT_EQ(ce_hash_ctx_new(&handle, 3), ce_hash_bad_arg);
    EXPECT_EQ(ce_hash_ctx_new(nullptr, ce_sha1), ce_hash_bad_arg);
    ASSERT_EQ(ce_hash_ctx_new(&handle, ce_sha1), ce_hash_ok);
    uint8_t d[32];
    ce_digest_desc small{d, 19};
    EXPECT_EQ(ce_hash_final(&handle, &small), ce_hash_bad_arg);
    ce_data_desc data{d, 4};
    EXPECT_EQ(ce_hash_update(&handle, &data, 2), ce_hash_bad_arg);
    ce_hash_ctx_free(&handle);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(ce_hash_ctx_new(&handle, ce_sha256), ce_hash_ok);
    ce_digest_desc small256{d, 31};
    EXPECT_EQ(ce_hash_final(&handle, &small256), ce_hash_bad_arg);
}

TEST_F(ce_hash_test, at_most_two_contexts_and_freeing_returns_them) {
    ce_hash_handle *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(ce_hash_ctx_new(&a, ce_sha1), ce_hash_ok);
    ASSERT_EQ(ce_hash_ctx_new(&b, ce_sha256), ce_hash_ok);
    EXPECT_EQ(ce_hash_ctx_new(&c, ce_sha256), ce_hash_bad_arg);
    ce_hash_ctx_free(&a);
    EXPECT_EQ(ce_hash_ctx_new(&c, ce_sha256), ce_hash_ok);
    ce_hash_ctx_free(&b);
    ce_hash_ctx_free(&c);
}

TEST_F(ce_hash_test, engine_and_bam_failures_are_failures_not_digests) {
    struct {
        const char* what;
        std::function<void()> inject;
    } faults[] = {
        {"engine error bit 31", [&] { chip.crypto.engine->fail_next(ce_regs::status_error_hi); }},
        {"engine error bit 0", [&] { chip.crypto.engine->fail_next(ce_regs::status_error_lo); }},
        {"engine never done", [&] { chip.crypto.engine->stall_next(); }},
        {"pipe error", [&] { chip.crypto.bam->fail_next(ce_regs::pipe_in); }},
        {"pipe stalled", [&] { chip.crypto.bam->stall(ce_regs::pipe_in, true); }},
    };
    auto data = bytes(100);
    for (auto& f : faults) {
        ASSERT_EQ(ce_hash_ctx_new(&handle, ce_sha256), ce_hash_ok);
        f.inject();
        ce_data_desc d{data.data(), 100};
        uint8_t out[32];
        ce_digest_desc dd{out, 32};
        EXPECT_EQ(ce_hash_all(&handle, &d, 1, &dd), ce_hash_failed) << f.what;
        ce_hash_ctx_free(&handle);
        chip.crypto.bam->stall(ce_regs::pipe_in, false);
    }
}

TEST_F(ce_hash_test, message_longer_than_32_bits_of_bytes_is_refused) {
    ASSERT_EQ(ce_hash_ctx_new(&handle, ce_sha256), ce_hash_ok);
    handle->ctx->count[0] = 0xFFFFFFC0;  // as if 4 GB minus 64 bytes were hashed
    uint8_t data[128] = {};
    ce_data_desc d{data, 128};
    EXPECT_EQ(ce_hash_update(&handle, &d, 1), ce_hash_failed);
}

}  // namespace
