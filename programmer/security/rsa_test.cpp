#include "programmer/security/rsa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/security/testing/test_support.h"

#if defined(SECURITY_HAVE_OPENSSL)
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#endif

namespace {

using sectest::authority;
using sectest::read_file;

struct parsed {
    std::vector<uint8_t> area;
    x509_chain chain;
    secboot_attest_fields attest;
};

parsed parse_chain(std::initializer_list<const char*> names) {
    parsed p;
    for (const char* n : names) {
        auto d = read_file(authority(std::string(n) + ".der"));
        p.area.insert(p.area.end(), d.begin(), d.end());
    }
    EXPECT_EQ(x509_parse_chain(p.area.data(), static_cast<uint32_t>(p.area.size()), &p.chain,
                               &p.attest, 0, 0, 0),
              0);
    return p;
}

constexpr uint8_t sha256_prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                     0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

// A signed record whose signature and digest the test chooses, checked with `key`'s public key.
int verify_with(const x509_cert& key, const std::vector<uint8_t>& sig, const uint8_t* digest,
                uint32_t alg = x509_alg_sha256_rsa, uint32_t encoded_len = 0) {
    x509_cert certs[2] = {};
    certs[1] = key;
    size_t lead = 0;
    while (lead < sig.size() && sig[lead] == 0) {
        ++lead;
    }
    certs[0].signature = {sig.data() + lead, static_cast<uint32_t>(sig.size() - lead)};
    certs[0].signature_encoded_len = encoded_len ? encoded_len : static_cast<uint32_t>(sig.size());
    certs[0].signature_algorithm = alg;
    std::copy(digest, digest + 32, certs[0].digest);
    return rsa_pkcs1_verify(nullptr, certs, 1, 0);
}

TEST(rsa, argument_and_key_checks) {
    auto p = parse_chain({"attest", "ca", "root"});
    x509_cert* c = p.chain.certs;
    EXPECT_EQ(rsa_pkcs1_verify(nullptr, c, 3, 0), 2);
    EXPECT_EQ(rsa_pkcs1_verify(nullptr, c, 1, 3), 2);
    uint8_t digest[32] = {};
    std::vector<uint8_t> sig(256, 1);

    x509_cert key = c[1];
    key.public_key.modulus.len = 255;
    EXPECT_EQ(verify_with(key, sig, digest), 1);
    std::vector<uint8_t> big(512, 0xC5);
    key.public_key.modulus = {big.data(), 512};
    EXPECT_NE(verify_with(key, std::vector<uint8_t>(512, 1), digest), 1);

    key = c[1];
    const uint8_t e_bad[] = {1, 0, 0, 1};
    key.public_key.exponent = {e_bad, 4};
    EXPECT_EQ(verify_with(key, sig, digest), 3);
    const uint8_t e3[] = {3};
    key.public_key.exponent = {e3, 1};
    EXPECT_NE(verify_with(key, sig, digest), 3);

    key = c[1];
    EXPECT_EQ(verify_with(key, sig, digest, x509_alg_md5_rsa), 4);
    // A modulus with a small top word cannot be exponentiated.
    std::vector<uint8_t> low(256, 0xFF);
    low[0] = 0x3F;
    key.public_key.modulus = {low.data(), 256};
    EXPECT_EQ(verify_with(key, sig, digest), 5);
}

TEST(rsa, signature_must_be_exactly_the_modulus_length) {
    auto p = parse_chain({"attest", "ca", "root"});
    uint8_t digest[32] = {};
    std::vector<uint8_t> sig(256, 1);
    EXPECT_EQ(verify_with(p.chain.certs[1], sig, digest, x509_alg_sha256_rsa, 255), 9);
    EXPECT_EQ(verify_with(p.chain.certs[1], sig, digest, x509_alg_sha256_rsa, 257), 9);
    // As a number the signature must lie below the modulus.
    std::vector<uint8_t> above(256, 0xFF);
    EXPECT_EQ(verify_with(p.chain.certs[1], above, digest), 5);
}

#if defined(SECURITY_HAVE_OPENSSL)
void fill_digests(x509_chain& chain) {
    for (uint32_t i = 0; i < chain.count; ++i) {
        x509_cert& c = chain.certs[i];
        const uint8_t* tbs = c.cert + c.tbs_offset;
        if (c.signature_algorithm == x509_alg_sha1_rsa) {
            SHA1(tbs, c.tbs_len, c.digest);
        } else {
            SHA256(tbs, c.tbs_len, c.digest);
        }
    }
}

TEST(rsa, certificate_links_of_the_authority_verify) {
    for (auto names : {std::initializer_list<const char*>{"attest", "ca", "root"},
                       std::initializer_list<const char*>{"attest_via_ca_sha1", "ca_sha1", "root"},
                       std::initializer_list<const char*>{"attest_e3", "ca", "root"}}) {
        auto p = parse_chain(names);
        fill_digests(p.chain);
        EXPECT_EQ(rsa_pkcs1_verify(nullptr, p.chain.certs, 1, 0), 0);
        EXPECT_EQ(rsa_pkcs1_verify(nullptr, p.chain.certs, 2, 1), 0);
        EXPECT_EQ(rsa_pkcs1_verify(nullptr, p.chain.certs, 2, 2), 0);  // the root signs itself
        EXPECT_EQ(rsa_pkcs1_verify(nullptr, p.chain.certs, 2, 0), 9);  // wrong issuer key
        p.chain.certs[0].digest[5] ^= 1;
        EXPECT_EQ(rsa_pkcs1_verify(nullptr, p.chain.certs, 1, 0), 9);
    }
}

EVP_PKEY* private_key(const std::string& name) {
    auto pem = read_file(authority(name));
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

// The raw private-key operation on a chosen block: what a signer with the key could produce.
bool raw_sign(EVP_PKEY* key, const std::vector<uint8_t>& em, std::vector<uint8_t>* sig) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t len = 512;
    sig->assign(len, 0);
    bool ok = EVP_PKEY_decrypt_init(ctx) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1 &&
              EVP_PKEY_decrypt(ctx, sig->data(), &len, em.data(), em.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    sig->resize(len);
    return ok;
}

bool openssl_verify(EVP_PKEY* key, const std::vector<uint8_t>& sig, const uint8_t* digest,
                    uint32_t digest_len, bool with_digest_info) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    bool ok = EVP_PKEY_verify_init(ctx) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              (!with_digest_info || EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) == 1) &&
              EVP_PKEY_verify(ctx, sig.data(), sig.size(), digest, digest_len) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

std::vector<uint8_t> block(const uint8_t* digest, bool digest_info, size_t k = 256) {
    const size_t prefix = digest_info ? sizeof sha256_prefix : 0;
    std::vector<uint8_t> em(k, 0xFF);
    em[0] = 0x00;
    em[1] = 0x01;
    const size_t sep = k - prefix - 32 - 1;
    em[sep] = 0x00;
    for (size_t i = 0; i < prefix; ++i) {
        em[sep + 1 + i] = sha256_prefix[i];
    }
    for (size_t i = 0; i < 32; ++i) {
        em[sep + 1 + prefix + i] = digest[i];
    }
    return em;
}

struct mutation {
    const char* what;
    void (*apply)(std::vector<uint8_t>& em);
};

const mutation mutations[] = {
    {"none", [](std::vector<uint8_t>&) {}},
    {"0xFE in the padding", [](std::vector<uint8_t>& em) { em[100] = 0xFE; }},
    {"block type 2", [](std::vector<uint8_t>& em) { em[1] = 0x02; }},
    {"no leading zero",
     [](std::vector<uint8_t>& em) {
         em[0] = 0x01;
         em[1] = 0x00;
     }},
    {"separator missing",
     [](std::vector<uint8_t>& em) {
         for (size_t i = 2; i < em.size(); ++i) {
             if (em[i] == 0) {
                 em[i] = 0xFF;
                 break;
             }
         }
     }},
    {"digest bit flipped", [](std::vector<uint8_t>& em) { em.back() ^= 0x01; }},
    {"garbage after the digest: padding shortened",
     [](std::vector<uint8_t>& em) {
         // 00 01, sixteen fewer 0xFF bytes, 00 T, then sixteen bytes of garbage.
         std::vector<uint8_t> out(em.size(), 0xAA);
         out[0] = em[0];
         out[1] = em[1];
         for (size_t i = 18; i < em.size(); ++i) {
             out[i - 16] = em[i];
         }
         em = out;
     }},
    {"padding of seven bytes",
     [](std::vector<uint8_t>& em) {
         // Only seven 0xFF bytes, with zero bytes filling in front of them.
         const size_t sep = em.size() - 1 - 19 - 32;
         for (size_t i = 1; i < sep - 8; ++i) {
             em[i] = 0x00;
         }
         em[sep - 8] = 0x01;
     }},
};

TEST(rsa, mutated_certificate_encodings_agree_with_openssl) {
    auto p = parse_chain({"attest", "ca", "root"});
    EVP_PKEY* key = private_key("attest.key");
    ASSERT_NE(key, nullptr);
    uint8_t digest[32];
    SHA256(reinterpret_cast<const uint8_t*>("message"), 7, digest);
    int accepted = 0;
    for (const auto& m : mutations) {
        auto em = block(digest, true);
        m.apply(em);
        std::vector<uint8_t> sig;
        if (!raw_sign(key, em, &sig)) {
            continue;  // the block is not below the modulus
        }
        const bool ours = verify_with(p.chain.certs[0], sig, digest) == 0;
        EXPECT_EQ(ours, openssl_verify(key, sig, digest, 32, true)) << m.what;
        accepted += ours;
    }
    EXPECT_EQ(accepted, 1);
    EVP_PKEY_free(key);
}

TEST(rsa, mutated_image_encodings_agree_with_openssl) {
    auto p = parse_chain({"attest", "ca", "root"});
    EVP_PKEY* key = private_key("attest.key");
    uint8_t digest[32];
    SHA256(reinterpret_cast<const uint8_t*>("image"), 5, digest);
    int accepted = 0;
    for (const auto& m : mutations) {
        auto em = block(digest, false);
        m.apply(em);
        std::vector<uint8_t> sig;
        if (!raw_sign(key, em, &sig)) {
            continue;
        }
        const int r = rsa_image_signature_check(&p.chain.certs[0], sig.data(),
                                                static_cast<uint32_t>(sig.size()), digest, 32);
        EXPECT_TRUE(r == 0 || r == 12) << m.what;
        EXPECT_EQ(r == 0, openssl_verify(key, sig, digest, 32, false)) << m.what;
        accepted += r == 0;
    }
    EXPECT_EQ(accepted, 1);
    // A DigestInfo between the separator and the digest is not the image form.
    std::vector<uint8_t> sig;
    ASSERT_TRUE(raw_sign(key, block(digest, true), &sig));
    EXPECT_EQ(rsa_image_signature_check(&p.chain.certs[0], sig.data(), 256, digest, 32), 12);
    EVP_PKEY_free(key);
}

TEST(rsa, image_key_below_2048_bits_is_refused) {
    auto p = parse_chain({"attest", "ca", "root"});
    x509_cert key = p.chain.certs[0];
    uint8_t digest[32] = {};
    std::vector<uint8_t> sig(40, 1);
    key.public_key.modulus.len = 40;  // not even the digest and its padding fit
    EXPECT_EQ(rsa_image_signature_check(&key, sig.data(), 40, digest, 32), 3);

    // The attestation key has the chain's floor of 256 bytes whatever the digest; keys that
    // would hold the padding (43 bytes for SHA-256, 31 for SHA-1) are still far too weak.
    struct {
        uint32_t digest_len, k;
        bool too_small;
    } sizes[] = {{32, 43, true},   {20, 31, true},   {32, 128, true},
                 {32, 255, true},  {32, 256, false}, {20, 255, true},
                 {20, 256, false}, {32, 512, false}, {32, 513, true}};
    for (auto& c : sizes) {
        key.public_key.modulus.len = c.k;
        std::vector<uint8_t> s(c.k, 1);
        const int r = rsa_image_signature_check(&key, s.data(), c.k, digest, c.digest_len);
        EXPECT_EQ(r == 3, c.too_small) << c.digest_len << "-byte digest, " << c.k << "-byte key";
    }
}

// s = ceil(cbrt(x)) by Newton's method.
BIGNUM* cube_root_up(const BIGNUM* x, BN_CTX* ctx) {
    BIGNUM* r = BN_new();
    BN_lshift(r, BN_value_one(), (BN_num_bits(x) + 2) / 3 + 1);
    BIGNUM *t = BN_new(), *sq = BN_new(), *three = BN_new(), *rem = BN_new();
    BN_set_word(three, 3);
    for (;;) {
        BN_sqr(sq, r, ctx);
        BN_div(t, rem, x, sq, ctx);
        BN_lshift1(sq, r);
        BN_add(t, t, sq);
        BN_div(t, rem, t, three, ctx);
        if (BN_cmp(t, r) >= 0) {
            break;
        }
        BN_copy(r, t);
    }
    BN_sqr(sq, r, ctx);
    BN_mul(sq, sq, r, ctx);
    if (BN_cmp(sq, x) < 0) {
        BN_add_word(r, 1);
    }
    BN_free(t);
    BN_free(sq);
    BN_free(three);
    BN_free(rem);
    return r;
}

// The classic e = 3 forgery: 00 01 FF 00 DigestInfo digest, then garbage, whose cube root needs
// no private key. A verifier that stops reading after the digest accepts it.
TEST(rsa, e3_forgery_with_garbage_after_the_digest_is_refused) {
    auto p = parse_chain({"attest_e3", "ca", "root"});
    const x509_cert& key = p.chain.certs[0];
    ASSERT_EQ(key.public_key.exponent.len, 1u);
    ASSERT_EQ(key.public_key.exponent.ptr[0], 3);
    uint8_t digest[32];
    SHA256(reinterpret_cast<const uint8_t*>("forged"), 6, digest);
    std::vector<uint8_t> em(256, 0x00);
    size_t i = 0;
    em[i++] = 0x00;
    em[i++] = 0x01;
    em[i++] = 0xFF;
    em[i++] = 0x00;
    std::copy(sha256_prefix, sha256_prefix + sizeof sha256_prefix, em.begin() + i);
    i += sizeof sha256_prefix;
    std::copy(digest, digest + 32, em.begin() + static_cast<long>(i));
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* x = BN_bin2bn(em.data(), 256, nullptr);
    BIGNUM* s = cube_root_up(x, ctx);
    std::vector<uint8_t> sig(256);
    BN_bn2binpad(s, sig.data(), 256);
    // The cube really carries the prefix and the digest: only the garbage differs.
    BIGNUM* cube = BN_new();
    BN_sqr(cube, s, ctx);
    BN_mul(cube, cube, s, ctx);
    std::vector<uint8_t> c(256);
    BN_bn2binpad(cube, c.data(), 256);
    ASSERT_TRUE(std::equal(em.begin(), em.begin() + static_cast<long>(i) + 32, c.begin()));
    EXPECT_EQ(verify_with(key, sig, digest), 9);
    BN_free(x);
    BN_free(s);
    BN_free(cube);
    BN_CTX_free(ctx);
}
#endif

}  // namespace
