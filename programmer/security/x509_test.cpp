#include "programmer/security/x509.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/security/testing/test_support.h"

#if defined(SECURITY_HAVE_OPENSSL)
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#endif

namespace {

using sectest::authority;
using sectest::read_file;

std::vector<uint8_t> der(const std::string& name) {
    return read_file(authority(name + ".der"));
}

std::vector<uint8_t> chain_of(std::initializer_list<const char*> names) {
    std::vector<uint8_t> out;
    for (const char* n : names) {
        auto d = der(n);
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

// The records point into the area, so the area parsed last stays alive here.
int parse(const std::vector<uint8_t>& area, x509_chain* chain, secboot_attest_fields* attest,
          uint32_t several = 0, uint32_t selected = 0, uint32_t count = 0) {
    static std::vector<uint8_t> kept;
    kept = area;
    return x509_parse_chain(kept.data(), static_cast<uint32_t>(kept.size()), chain, attest, several,
                            selected, count);
}

class x509_test : public ::testing::Test {
  protected:
    x509_chain chain;
    secboot_attest_fields attest;
};

TEST_F(x509_test, three_certificate_chain_with_attestation_fields) {
    ASSERT_EQ(parse(chain_of({"attest", "ca", "root"}), &chain, &attest), 0);
    EXPECT_EQ(chain.count, 3u);
    EXPECT_EQ(attest.sw_id, 3u);
    EXPECT_EQ(attest.hw_id, 0x0009A0E100000051u);
    EXPECT_EQ(attest.debug, 0u);
    EXPECT_EQ(attest.hash_algorithm, 2u);
    EXPECT_EQ(attest.crash_dump, 0u);
    EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), 0);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chain.certs[i].version, 2u);
        EXPECT_EQ(chain.certs[i].signature_algorithm, x509_alg_sha256_rsa);
        EXPECT_EQ(chain.certs[i].public_key.modulus.len, 256u);
        EXPECT_EQ(chain.certs[i].signature_encoded_len, 256u);
        EXPECT_LE(chain.certs[i].signature.len, 256u);
    }
    EXPECT_TRUE(chain.certs[0].key_usage.present);
    EXPECT_EQ(chain.certs[0].key_usage.value, x509_ku_digital_signature);
    EXPECT_EQ(chain.certs[1].basic_constraints.path_len, 0);
    EXPECT_EQ(chain.certs[2].basic_constraints.path_len, -1);
    EXPECT_EQ(chain.roots.ptr, chain.certs[2].cert);
    EXPECT_EQ(chain.roots.len, chain.certs[2].cert_len);
}

TEST_F(x509_test, attestation_values_bound_to_the_serial) {
    ASSERT_EQ(parse(chain_of({"attest_debug3", "ca", "root"}), &chain, &attest), 0);
    EXPECT_EQ(attest.debug, 0x1234ABCD00000003u);
    ASSERT_EQ(parse(chain_of({"attest_crash1", "ca", "root"}), &chain, &attest), 0);
    EXPECT_EQ(attest.crash_dump, 0x1234ABCD00000001u);
    ASSERT_EQ(parse(chain_of({"attest_sha1img", "ca", "root"}), &chain, &attest), 0);
    EXPECT_EQ(attest.hash_algorithm, 0u);
    EXPECT_EQ(attest.debug, 0u);
}

TEST_F(x509_test, two_certificate_chain_ends_at_the_self_issued_root) {
    ASSERT_EQ(parse(chain_of({"attest_direct", "root"}), &chain, &attest), 0);
    EXPECT_EQ(chain.count, 2u);
}

TEST_F(x509_test, chain_shape_errors) {
    struct {
        std::vector<uint8_t> area;
        int want;
        const char* what;
    } cases[] = {
        {chain_of({"attest"}), 1, "lone certificate"},
        {chain_of({"root"}), 1, "lone root"},
        {chain_of({"attest", "ca", "root", "root2"}), 1, "fourth certificate"},
        {chain_of({"attest", "ca"}), 1, "chain without a root runs off the end"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(parse(c.area, &chain, &attest), c.want) << c.what;
    }
    EXPECT_EQ(x509_parse_chain(nullptr, 10, &chain, &attest, 0, 0, 0), 8);
    auto area = chain_of({"attest", "ca", "root"});
    EXPECT_EQ(x509_parse_chain(area.data(), 0x30000, &chain, &attest, 0, 0, 0), 1);
}

TEST_F(x509_test, trailing_bytes_must_be_ff) {
    auto area = chain_of({"attest", "ca", "root"});
    area.insert(area.end(), 20, 0xFF);
    EXPECT_EQ(parse(area, &chain, &attest), 0);
    area.back() = 0x00;
    EXPECT_EQ(parse(area, &chain, &attest), 1);
}

TEST_F(x509_test, truncation_at_every_byte_is_refused) {
    auto area = chain_of({"attest", "ca", "root"});
    for (size_t n = 0; n < area.size(); ++n) {
        std::vector<uint8_t> cut(area.begin(), area.begin() + static_cast<long>(n));
        ASSERT_NE(parse(cut, &chain, &attest), 0) << n;
    }
}

TEST_F(x509_test, indefinite_and_over_long_lengths_are_refused) {
    auto area = chain_of({"attest", "ca", "root"});
    ASSERT_EQ(area[1], 0x82);  // a certificate's length takes two bytes
    auto indefinite = area;
    indefinite[1] = 0x80;
    EXPECT_NE(parse(indefinite, &chain, &attest), 0);
    // Five length bytes, and a four-byte length above 0xFFFF.
    auto five = area;
    five[1] = 0x85;
    EXPECT_NE(parse(five, &chain, &attest), 0);
    std::vector<uint8_t> big = {0x30, 0x84, 0x00, 0x01, 0x00, 0x00};
    big.resize(big.size() + 0x10000, 0);
    EXPECT_NE(parse(big, &chain, &attest), 0);
    // The signed part's own header: tag 0x30 at offset 4, its length bytes after it.
    auto inner = area;
    ASSERT_EQ(inner[4], 0x30);
    inner[5] = 0x80;
    EXPECT_EQ(parse(inner, &chain, &attest), 3);
}

TEST_F(x509_test, structural_checks_between_certificates) {
    ASSERT_EQ(parse(chain_of({"attest_noku", "ca", "root"}), &chain, &attest), 0);
    EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), 3);
    // Issued by the CA, but followed by another root: the issuer names differ.
    ASSERT_EQ(parse(chain_of({"attest", "root2"}), &chain, &attest), 0);
    EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), 3);
    // A CA whose path length is 0 may not sit above another CA.
    ASSERT_EQ(parse(chain_of({"attest", "ca", "root"}), &chain, &attest), 0);
    chain.certs[2].basic_constraints = {1, 1, 0};
    EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), 3);
    chain.certs[2].basic_constraints = {1, 1, 1};
    EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), 0);
    // An issuer without keyCertSign.
    chain.certs[1].key_usage.value = x509_ku_digital_signature;
    EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), 3);
}

TEST_F(x509_test, only_authorities_sign_certificates) {
    // An end-entity certificate of the root (cA false, no key usage) as the attestation
    // certificate's issuer.
    ASSERT_EQ(parse(chain_of({"attest_via_end_entity", "end_entity", "root"}), &chain, &attest), 0);
    EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), 3);

    // cA false anywhere above the attestation certificate; an issuer that carries no basic
    // constraints at all is still taken.
    struct {
        const char* what;
        uint32_t cert;
        bool present, ca;
        int want;
    } cases[] = {
        {"intermediate cA false", 1, true, false, 3}, {"root cA false", 2, true, false, 3},
        {"intermediate absent", 1, false, false, 0},  {"root absent", 2, false, false, 0},
        {"intermediate cA true", 1, true, true, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(parse(chain_of({"attest", "ca", "root"}), &chain, &attest), 0);
        chain.certs[c.cert].basic_constraints = {c.present, c.ca, -1};
        EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), c.want) << c.what;
    }
    // The attestation certificate itself is an end entity: its cA false is what it should be.
    ASSERT_EQ(parse(chain_of({"attest", "ca", "root"}), &chain, &attest), 0);
    ASSERT_TRUE(chain.certs[0].basic_constraints.present);
    EXPECT_FALSE(chain.certs[0].basic_constraints.ca);
    EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), 0);
}

TEST_F(x509_test, critical_extensions) {
    EXPECT_EQ(parse(chain_of({"attest_critical_unknown", "ca", "root"}), &chain, &attest), 3);
    EXPECT_EQ(parse(chain_of({"attest_critical_policies", "ca", "root"}), &chain, &attest), 0);
}

TEST_F(x509_test, several_roots_select_one_and_span_all) {
    auto area = chain_of({"attest_root2", "root", "root2", "root3"});
    ASSERT_EQ(parse(area, &chain, &attest, 1, 1, 3), 0);
    EXPECT_EQ(chain.count, 2u);
    auto root2 = der("root2");
    EXPECT_EQ(chain.certs[1].cert_len, root2.size());
    EXPECT_EQ(chain.roots.len, area.size() - der("attest_root2").size());
    EXPECT_EQ(chain.roots.ptr, chain.certs[0].cert + der("attest_root2").size());
    // The selection must name a root the chain holds.
    EXPECT_EQ(parse(area, &chain, &attest, 1, 0, 4), 3);
    EXPECT_EQ(parse(area, &chain, &attest, 1, 3, 3), 3);
    // The first root (index 0) does not issue the attestation certificate: structure says so.
    ASSERT_EQ(parse(area, &chain, &attest, 1, 0, 3), 0);
    EXPECT_EQ(x509_check_chain(&chain, x509_ku_digital_signature), 3);
}

TEST(x509_time, conversion_table) {
    struct {
        uint32_t y, mo, d, h, mi, s, want;
    } cases[] = {
        {1980, 1, 6, 0, 0, 0, 0},
        {1980, 1, 6, 0, 0, 1, 1},
        {1980, 1, 5, 23, 59, 59, 0},
        {1981, 1, 1, 0, 0, 0, 361u * 86400},
        {1980, 3, 1, 0, 0, 0, (25u + 29u + 1u) * 86400},
        {2049, 12, 31, 23, 59, 59, 2208643199u},
        {2099, 12, 31, 0, 0, 0, 3786393600u},
        {2100, 1, 1, 0, 0, 0, 0},
        {2021, 2, 29, 0, 0, 0, 0},
        {2020, 2, 29, 0, 0, 0, 1266969600u},
        {2020, 4, 31, 0, 0, 0, 0},
        {2020, 13, 1, 0, 0, 0, 0},
        {2020, 0, 1, 0, 0, 0, 0},
        {2020, 1, 0, 0, 0, 0, 0},
        {2020, 1, 1, 24, 0, 0, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(x509_time_to_seconds(c.y, c.mo, c.d, c.h, c.mi, c.s), c.want)
            << c.y << "-" << c.mo << "-" << c.d;
    }
}

#if defined(SECURITY_HAVE_OPENSSL)
// Parsed fields against what OpenSSL reads from the same DER.
TEST(x509_openssl, fields_match_openssl) {
    for (const char* name : {"attest", "ca", "root", "attest_direct", "ca_sha1", "attest_e3"}) {
        auto d = der(name);
        const uint8_t* p = d.data();
        X509* x = d2i_X509(nullptr, &p, static_cast<long>(d.size()));
        ASSERT_NE(x, nullptr) << name;
        x509_cert cert;
        const uint8_t* pos = d.data();
        uint32_t left = static_cast<uint32_t>(d.size());
        ASSERT_EQ(x509_parse_cert(&pos, &left, &cert, nullptr), 0) << name;
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(cert.version, static_cast<uint32_t>(X509_get_version(x)));

        const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
        BIGNUM* sbn = ASN1_INTEGER_to_BN(serial, nullptr);
        std::vector<uint8_t> sbytes(BN_num_bytes(sbn));
        BN_bn2bin(sbn, sbytes.data());
        std::vector<uint8_t> ours(cert.serial.ptr, cert.serial.ptr + cert.serial.len);
        while (!ours.empty() && ours[0] == 0) {
            ours.erase(ours.begin());
        }
        EXPECT_EQ(ours, sbytes) << name;
        BN_free(sbn);

        EVP_PKEY* key = X509_get0_pubkey(x);
        BIGNUM *n = nullptr, *e = nullptr;
        EVP_PKEY_get_bn_param(key, "n", &n);
        EVP_PKEY_get_bn_param(key, "e", &e);
        std::vector<uint8_t> nb(BN_num_bytes(n)), eb(BN_num_bytes(e));
        BN_bn2bin(n, nb.data());
        BN_bn2bin(e, eb.data());
        EXPECT_EQ(std::vector<uint8_t>(cert.public_key.modulus.ptr,
                                       cert.public_key.modulus.ptr + cert.public_key.modulus.len),
                  nb);
        EXPECT_EQ(std::vector<uint8_t>(cert.public_key.exponent.ptr,
                                       cert.public_key.exponent.ptr + cert.public_key.exponent.len),
                  eb);
        BN_free(n);
        BN_free(e);

        uint8_t* tbs = nullptr;
        int tbs_len = i2d_re_X509_tbs(x, &tbs);
        ASSERT_GT(tbs_len, 0);
        EXPECT_EQ(std::vector<uint8_t>(d.data() + cert.tbs_offset,
                                       d.data() + cert.tbs_offset + cert.tbs_len),
                  std::vector<uint8_t>(tbs, tbs + tbs_len))
            << name;
        OPENSSL_free(tbs);

        const ASN1_BIT_STRING* sig = nullptr;
        const X509_ALGOR* alg = nullptr;
        X509_get0_signature(&sig, &alg, x);
        EXPECT_EQ(cert.signature_encoded_len, static_cast<uint32_t>(ASN1_STRING_length(sig)));
        int nid = X509_get_signature_nid(x);
        EXPECT_EQ(cert.signature_algorithm,
                  nid == NID_sha256WithRSAEncryption ? x509_alg_sha256_rsa : x509_alg_sha1_rsa);

        for (int which = 0; which < 2; ++which) {
            X509_NAME* nm = which ? X509_get_subject_name(x) : X509_get_issuer_name(x);
            const x509_name& our = which ? cert.subject : cert.issuer;
            const unsigned char* enc = nullptr;
            size_t enc_len = 0;
            X509_NAME_get0_der(nm, &enc, &enc_len);
            ASSERT_GE(enc_len, our.len);
            EXPECT_EQ(std::vector<uint8_t>(our.ptr, our.ptr + our.len),
                      std::vector<uint8_t>(enc + (enc_len - our.len), enc + enc_len));
            EXPECT_EQ(our.rdn_count, static_cast<uint32_t>(X509_NAME_entry_count(nm)));
        }
        const uint32_t ku = X509_get_key_usage(x);
        if (ku != UINT32_MAX) {
            // OpenSSL's bits: digitalSignature 0x80, keyCertSign 0x04.
            EXPECT_EQ((cert.key_usage.value & x509_ku_digital_signature) != 0,
                      (ku & KU_DIGITAL_SIGNATURE) != 0);
            EXPECT_EQ((cert.key_usage.value & x509_ku_key_cert_sign) != 0,
                      (ku & KU_KEY_CERT_SIGN) != 0);
        }
        const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x);
        EXPECT_EQ(cert.subject_key_id.present != 0, ski != nullptr);
        if (ski != nullptr) {
            EXPECT_EQ(cert.subject_key_id.value.len, static_cast<uint32_t>(ski->length));
        }
        const ASN1_OCTET_STRING* aki = X509_get0_authority_key_id(x);
        EXPECT_EQ(cert.authority_key_id.key_id.ptr != nullptr, aki != nullptr);
        X509_free(x);
    }
}

// Certificates made here with chosen subjects, for the attestation-field scan.
std::vector<uint8_t> cert_with_subject(const std::vector<std::string>& ous) {
    auto pem = read_file(authority("root.key"));
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_NAME* name = X509_get_subject_name(x);
    for (const auto& ou : ous) {
        X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(ou.c_str()), -1, -1, 0);
    }
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, key);
    X509_sign(x, key, EVP_sha256());
    unsigned char* out = nullptr;
    int len = i2d_X509(x, &out);
    std::vector<uint8_t> d(out, out + len);
    OPENSSL_free(out);
    X509_free(x);
    EVP_PKEY_free(key);
    return d;
}

TEST(x509_attest, field_scan_table) {
    struct {
        std::vector<std::string> ous;
        uint64_t sw_id, hw_id, debug, crash;
        uint32_t alg;
    } cases[] = {
        {{"01 00000000000000AB SW_ID"}, 0xAB, 0, 2, 0, 0},
        {{"01 00000000000000ab SW_ID"}, 0, 0, 2, 0, 0},
        {{"01 00000000000A-BCD SW_ID"}, 0xA0000, 0, 2, 0, 0},
        {{"02 0123456789ABCDEF HW_ID", "03 0000000000000003 DEBUG"},
         0,
         0x0123456789ABCDEF,
         3,
         0,
         0},
        {{"06 FFFFFFFF00000001 CRASH_DUMP", "07 0000000000000001 SHA1"},
         0,
         0,
         2,
         0xFFFFFFFF00000001u,
         1},
        {{"SW_ID"}, 0, 0, 2, 0, 0},
        {{"x SHA256"}, 0, 0, 2, 0, 2},
    };
    for (auto& c : cases) {
        auto d = cert_with_subject(c.ous);
        // The root that follows makes a chain; only certificate 0 is scanned.
        auto root = der("root");
        std::vector<uint8_t> area = d;
        area.insert(area.end(), root.begin(), root.end());
        x509_chain chain;
        secboot_attest_fields attest;
        // Self-issued: the walk stops after it, so a lone certificate; parse it alone.
        const uint8_t* pos = d.data();
        uint32_t left = static_cast<uint32_t>(d.size());
        attest = {};
        attest.debug = 2;
        ASSERT_EQ(x509_parse_cert(&pos, &left, &chain.certs[0], &attest), 0);
        EXPECT_EQ(attest.sw_id, c.sw_id) << c.ous[0];
        EXPECT_EQ(attest.hw_id, c.hw_id) << c.ous[0];
        EXPECT_EQ(attest.debug, c.debug) << c.ous[0];
        EXPECT_EQ(attest.crash_dump, c.crash) << c.ous[0];
        EXPECT_EQ(attest.hash_algorithm, c.alg) << c.ous[0];
    }
}
#endif

}  // namespace
