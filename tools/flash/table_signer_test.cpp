#include "tools/flash/table_signer.h"

#include <gtest/gtest.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/flash/testing/test_authority.h"

namespace flash {
namespace {

uint32_t word(const std::vector<uint8_t>& b, size_t i) {
    return b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | uint32_t{b[4 * i + 3]} << 24;
}

std::vector<uint8_t> file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<Digest> some_digests(size_t n) {
    std::vector<Digest> d(n);
    for (size_t i = 0; i < n; ++i) {
        d[i].fill(static_cast<uint8_t>(i + 1));
    }
    return d;
}

// Recomputes the signed digest from its definition, with SHA-256 calls of its own.
std::vector<uint8_t> expected_outer(const uint8_t* header, size_t hsize, const uint8_t* code,
                                    size_t csize, uint64_t sw_id, uint64_t hw_id) {
    uint8_t d[32], inner[32], outer[32], buf[8 + 32];
    std::vector<uint8_t> hc(header, header + hsize);
    hc.insert(hc.end(), code, code + csize);
    SHA256(hc.data(), hc.size(), d);
    for (int i = 0; i < 8; ++i) {
        buf[i] = static_cast<uint8_t>((sw_id >> (56 - 8 * i)) & 0xFF) ^ 0x36;
    }
    std::memcpy(buf + 8, d, 32);
    SHA256(buf, 40, inner);
    for (int i = 0; i < 8; ++i) {
        buf[i] = static_cast<uint8_t>((hw_id >> (56 - 8 * i)) & 0xFF) ^ 0x5c;
    }
    std::memcpy(buf + 8, inner, 32);
    SHA256(buf, 40, outer);
    return std::vector<uint8_t>(outer, outer + 32);
}

// The signature's block as the device's public-key operation sees it.
std::vector<uint8_t> recover_block(const std::vector<uint8_t>& cert_der, const uint8_t* sig,
                                   size_t n) {
    const unsigned char* p = cert_der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(cert_der.size()));
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(X509_get0_pubkey(cert), nullptr);
    std::vector<uint8_t> out(n);
    size_t len = n;
    EXPECT_GT(EVP_PKEY_verify_recover_init(ctx), 0);
    EXPECT_GT(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING), 0);
    EXPECT_GT(EVP_PKEY_verify_recover(ctx, out.data(), &len, sig, n), 0);
    EVP_PKEY_CTX_free(ctx);
    X509_free(cert);
    out.resize(len);
    return out;
}

class SignerTest : public ::testing::Test {
  protected:
    const testing::TestAuthority& t = testing::test_authority();
};

TEST_F(SignerTest, ReadsIdentitiesFromTheAttestationCertificate) {
    Authority a = testing::load_test_authority(t);
    EXPECT_EQ(a.sw_id, t.sw_id);
    EXPECT_EQ(a.hw_id, t.hw_id);
    EXPECT_EQ(a.hash_alg, 2);
    EXPECT_EQ(a.chain.size(), 3u);
    EXPECT_EQ(a.signature_bytes(), 256u);
}

TEST_F(SignerTest, EightyByteTableLocatesItsPartsAndCarriesABareType1Signature) {
    Authority a = testing::load_test_authority(t);
    auto digests = some_digests(5);
    std::string error;
    auto table = build_signed_table(a, digests, &error);
    ASSERT_TRUE(table) << error;
    ASSERT_EQ(table->size(), a.table_size(5));
    EXPECT_EQ(word(*table, 1), 0x73d71034u);
    const uint32_t base = word(*table, 5), code = word(*table, 8);
    const uint32_t sig = word(*table, 9), sig_size = word(*table, 10);
    const uint32_t chain = word(*table, 11), chain_size = word(*table, 12);
    EXPECT_EQ(base, 80u);
    EXPECT_EQ(code, 5u * 32);
    EXPECT_EQ(std::memcmp(table->data() + base + 32 * 4, digests[4].data(), 32), 0);
    ASSERT_EQ(sig_size, 256u);
    ASSERT_EQ(base + chain + chain_size, table->size());
    EXPECT_EQ(std::memcmp(table->data() + base + chain, a.chain[0].data(), a.chain[0].size()), 0);

    auto block = recover_block(a.chain[0], table->data() + base + sig, sig_size);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x01);
    for (size_t i = 2; i < 256 - 33; ++i) {
        ASSERT_EQ(block[i], 0xFF) << i;
    }
    EXPECT_EQ(block[256 - 33], 0x00);
    auto outer = expected_outer(table->data(), 80, table->data() + 80, code, t.sw_id, t.hw_id);
    EXPECT_EQ(std::vector<uint8_t>(block.end() - 32, block.end()), outer);
}

TEST_F(SignerTest, FortyByteFormUsesItsOwnWordsAndStillReachesEightyBytes) {
    Authority a = testing::load_test_authority(t);
    a.form = HeaderForm::forty;
    std::string error;
    auto table = build_signed_table(a, some_digests(1), &error);
    ASSERT_TRUE(table) << error;
    EXPECT_NE(word(*table, 1), 0x73d71034u);
    EXPECT_EQ(word(*table, 2), 40u);
    EXPECT_EQ(word(*table, 5), 32u);
    EXPECT_EQ(word(*table, 6), 32u);
    EXPECT_EQ(word(*table, 7), 256u);
    auto block = recover_block(a.chain[0], table->data() + 40 + 32, 256);
    auto outer = expected_outer(table->data(), 40, table->data() + 40, 32, t.sw_id, t.hw_id);
    EXPECT_EQ(std::vector<uint8_t>(block.end() - 32, block.end()), outer);
}

TEST_F(SignerTest, RefusesTablesThatCannotBeSent) {
    Authority a = testing::load_test_authority(t);
    std::string error;
    EXPECT_FALSE(build_signed_table(a, {}, &error));
    EXPECT_FALSE(build_signed_table(a, some_digests(257), &error));
    size_t fit = a.max_digests(kMaxSignedTable);
    ASSERT_GT(fit, 0u);
    EXPECT_LE(a.table_size(fit), kMaxSignedTable);
    if (fit < kMaxTableDigests) {
        EXPECT_GT(a.table_size(fit + 1), kMaxSignedTable);
        EXPECT_FALSE(build_signed_table(a, some_digests(fit + 1), &error));
    }
    EXPECT_EQ(a.max_digests(a.table_size(3) + 31), 3u);
}

TEST_F(SignerTest, ChainAndKeyErrorsAreReported) {
    std::string error;
    EXPECT_FALSE(load_authority(t.key_path, {t.cert_paths[0]}, &error));
    EXPECT_FALSE(load_authority("/nonexistent.pem", t.cert_paths, &error));
    EXPECT_FALSE(load_authority(t.cert_paths[0], t.cert_paths, &error));
    // The root carries no attestation fields, so it cannot stand first.
    EXPECT_FALSE(load_authority(t.key_path, {t.cert_paths[2], t.cert_paths[0]}, &error));
    EXPECT_NE(error.find("SW_ID"), std::string::npos);
}

// The security tests' authority signs its sample tables with a script of its own; the same
// digests signed here must give the same bytes (PKCS#1 v1.5 signatures are deterministic).
TEST(SignerCrossCheck, MatchesTheAuthorityScriptsTablesByteForByte) {
    const std::string dir = FLASH_AUTHORITY;
    std::string error;
    auto a = load_authority(dir + "/attest.key",
                            {dir + "/attest.der", dir + "/ca.der", dir + "/root.der"}, &error);
    if (!a) {
        GTEST_SKIP() << "no test authority: " << error;
    }
    EXPECT_EQ(a->hw_id, 0x0009A0E100000051ull);
    std::vector<Digest> digests;
    for (int i = 0; i < 3; ++i) {
        std::string text = "packet-" + std::to_string(i);
        digests.push_back(sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    for (auto [form, name] : {std::pair{HeaderForm::eighty, "table80.bin"},
                              std::pair{HeaderForm::forty, "table40.bin"}}) {
        a->form = form;
        auto table = build_signed_table(*a, digests, &error);
        ASSERT_TRUE(table) << error;
        EXPECT_EQ(*table, file(dir + "/" + name)) << name;
    }
}

TEST(AttestFields, ComeFromOrganisationalUnitEntries) {
    const auto& t = testing::test_authority();
    auto f = read_attest_fields(file(t.cert_paths[0]));
    ASSERT_TRUE(f.sw_id && f.hw_id);
    EXPECT_EQ(*f.sw_id, 3u);
    EXPECT_EQ(*f.hw_id, t.hw_id);
    EXPECT_FALSE(read_attest_fields(file(t.cert_paths[2])).sw_id);
    EXPECT_FALSE(read_attest_fields({0x30, 0x00}).sw_id);
}

}  // namespace
}  // namespace flash
