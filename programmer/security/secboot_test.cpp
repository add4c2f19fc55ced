#include "programmer/security/secboot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/security/testing/sec_chip.h"
#include "programmer/security/x509.h"

#if defined(SECURITY_HAVE_OPENSSL)
#include <openssl/sha.h>
#endif

namespace {

using sectest::authority;
using sectest::read_file;
using sectest::sec_chip;

uint32_t word(const std::vector<uint8_t>& b, size_t i) {
    return uint32_t{b[4 * i]} | uint32_t{b[4 * i + 1]} << 8 | uint32_t{b[4 * i + 2]} << 16 |
           uint32_t{b[4 * i + 3]} << 24;
}

// The pieces of a signed table, located as the header says.
struct table {
    std::vector<uint8_t> bytes;
    secboot_image_info info{};
    size_t code_off = 0, sig_off = 0, chain_off = 0;

    explicit table(const std::string& name) : bytes(read_file(authority(name + ".bin"))) {
        locate();
    }
    void locate() {
        const bool long_form = word(bytes, 1) == 0x73d71034;
        const size_t w = long_form ? 5 : 2;
        code_off = word(bytes, w);
        const uint32_t code_len = word(bytes, long_form ? 8 : 5);
        sig_off = code_off + word(bytes, long_form ? 9 : 6);
        chain_off = code_off + word(bytes, long_form ? 11 : 8);
        info.header = bytes.data();
        info.header_len = long_form ? 80 : 40;
        info.code = bytes.data() + code_off;
        info.code_len = code_len;
        info.signature = bytes.data() + sig_off;
        info.signature_len = word(bytes, long_form ? 10 : 7);
        info.chain = bytes.data() + chain_off;
        info.chain_len = word(bytes, long_form ? 12 : 9);
        info.sw_type = 3;
        info.sw_version = 0;
    }
    // Offset of the n-th certificate of the chain.
    size_t cert_off(int n) const {
        size_t off = chain_off;
        for (int i = 0; i < n; ++i) {
            off += 4 + (size_t{bytes[off + 2]} << 8 | bytes[off + 3]);
        }
        return off;
    }
};

class secboot_test : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(secboot_init(nullptr, &handle), 0u); }
    void TearDown() override { secboot_deinit(&handle); }

    uint32_t auth(const table& t) { return secboot_authenticate(&handle, 1, &t.info, &verified); }
    uint32_t auth(const std::string& name, const std::string& profile) {
        chip.profile(profile);
        return auth(table(name));
    }

    sec_chip chip;
    secboot_handle handle;
    secboot_verified_info verified;
};

TEST_F(secboot_test, authority_tables_and_their_verdicts) {
    struct {
        const char* table;
        const char* profile;
        uint32_t want;
    } cases[] = {
        {"table80", "auth_on", 0},
        {"table40", "auth_on", 0},
        {"table80_2cert", "auth_on", 0},
        {"table80_padded", "auth_on", 0},
        {"table80_sha1img", "auth_on", 0},
        {"table80_ca_sha1", "auth_on", 0},
        {"table80_e3", "auth_on", 0},
        {"table80_critical_policies", "auth_on", 0},
        {"table80_debug3", "auth_on", 0},
        {"table80_crash1", "auth_on", 0},
        {"table80_serial", "serial_bound", 0},
        {"table80_roots", "several_roots", 0},
        {"table80", "builtin_root", 0},
        {"table80_debug3_other", "auth_on", E_SECBOOT_DEBUG},
        {"table80_debug5", "auth_on", E_SECBOOT_DEBUG},
        {"table80_crash1_other", "auth_on", E_SECBOOT_CRASH_DUMP},
        {"table80_crash2", "auth_on", E_SECBOOT_CRASH_DUMP},
        {"table80_serial", "auth_on", E_SECBOOT_HW_ID},
        {"table80_wrong_hwid", "auth_on", E_SECBOOT_HW_ID},
        {"table80", "auth_on_no_oem", E_SECBOOT_HW_ID},
        {"table80_sw4", "auth_on", E_SECBOOT_SW_TYPE},
        {"table80_noku", "auth_on", E_SECBOOT_CHAIN_CHECK},
        // Properly issued and signed, but by a certificate that is no authority.
        {"table80_via_end_entity", "auth_on", E_SECBOOT_CHAIN_CHECK},
        // Attestation keys below 2048 bits, each signing its table correctly.
        {"table80_rsa1024", "auth_on", E_SECBOOT_BAD_KEY},
        {"table80_rsa512", "auth_on", E_SECBOOT_BAD_KEY},
        {"table80_critical_unknown", "auth_on", E_SECBOOT_CHAIN_PARSE},
        {"table80_wrong_root", "auth_on", E_SECBOOT_ROOT_MISMATCH},
        {"table80_roots", "auth_on", E_SECBOOT_CHAIN_PARSE},
        {"table80", "several_roots", E_SECBOOT_CHAIN_PARSE},
    };
    for (auto& c : cases) {
        sec_chip fresh;
        secboot_handle h;
        ASSERT_EQ(secboot_init(nullptr, &h), 0u);
        fresh.profile(c.profile);
        table t(c.table);
        EXPECT_EQ(secboot_authenticate(&h, 1, &t.info, &verified), c.want)
            << c.table << " with " << c.profile << " (location " << h.error.location << ")";
        if (c.want != 0) {
            EXPECT_EQ(h.error.code, c.want) << c.table;
        }
    }
}

TEST_F(secboot_test, verified_info_of_a_good_table) {
    chip.profile("auth_on");
    table t("table80");
    ASSERT_EQ(auth(t), 0u);
    EXPECT_EQ(verified.version, secboot_version);
    EXPECT_EQ(verified.sw_id, 3u);
    EXPECT_EQ(verified.hw_id, 0x0009A0E100000051u);
    EXPECT_EQ(verified.debug, 0u);
    EXPECT_EQ(verified.crash_dump, 0u);
    EXPECT_EQ(verified.image_hash.code, reinterpret_cast<uintptr_t>(t.info.code));
    EXPECT_EQ(verified.image_hash.code_len, 96u);
    EXPECT_EQ(verified.image_hash.digest_len, 32u);
#if defined(SECURITY_HAVE_OPENSSL)
    uint8_t d[32];
    std::vector<uint8_t> hc(t.bytes.begin(), t.bytes.begin() + 80 + 96);
    SHA256(hc.data(), hc.size(), d);
    EXPECT_TRUE(std::equal(d, d + 32, verified.image_hash.digest));
#endif
    ASSERT_EQ(auth("table80_debug3", "auth_on"), 0u);
    EXPECT_EQ(verified.debug, 3u);
    ASSERT_EQ(auth("table80_crash1", "auth_on"), 0u);
    EXPECT_EQ(verified.crash_dump, 1u);
    ASSERT_EQ(auth("table80_sha1img", "auth_on"), 0u);
    EXPECT_EQ(verified.image_hash.digest_len, 20u);
}

TEST_F(secboot_test, a_flipped_bit_anywhere_signed_is_refused) {
    chip.profile("auth_on");
    const table good("table80");
    struct {
        const char* what;
        size_t offset;
        uint32_t want;
    } flips[] = {
        {"header", 0, E_SECBOOT_IMAGE_SIGNATURE},
        {"header word 3", 12, E_SECBOOT_IMAGE_SIGNATURE},
        {"first digest", good.code_off, E_SECBOOT_IMAGE_SIGNATURE},
        {"last digest", good.code_off + 95, E_SECBOOT_IMAGE_SIGNATURE},
        {"signature", good.sig_off + 255, E_SECBOOT_IMAGE_SIGNATURE},
        {"signature top", good.sig_off + 1, E_SECBOOT_IMAGE_SIGNATURE},
        {"attestation serial", good.cert_off(0) + 15, E_SECBOOT_CERT_SIGNATURE},
        {"attestation signature", good.cert_off(1) - 1, E_SECBOOT_CERT_SIGNATURE},
        {"authority serial", good.cert_off(1) + 15, E_SECBOOT_CERT_SIGNATURE},
        {"authority signature", good.cert_off(2) - 1, E_SECBOOT_CERT_SIGNATURE},
        {"root signature", good.chain_off + good.info.chain_len - 1, E_SECBOOT_ROOT_MISMATCH},
    };
    for (auto& f : flips) {
        table t = good;
        t.locate();
        t.bytes[f.offset] ^= 0x01;
        EXPECT_EQ(auth(t), f.want) << f.what;
    }
}

TEST_F(secboot_test, region_and_length_checks_come_first) {
    chip.profile("auth_on");
    table t("table80");
    auto try_info = [&](auto change) {
        secboot_image_info info = t.info;
        change(info);
        return secboot_authenticate(&handle, 1, &info, &verified);
    };
    EXPECT_EQ(try_info([](auto& i) { i.signature_len = 255; }), E_SECBOOT_INVALID_PARAM);
    EXPECT_EQ(try_info([](auto& i) { i.signature_len = 257; }), E_SECBOOT_INVALID_PARAM);
    EXPECT_EQ(try_info([](auto& i) { i.signature_len = 513; }), E_SECBOOT_INVALID_PARAM);
    EXPECT_EQ(try_info([](auto& i) { i.chain_len = 0xd801; }), E_SECBOOT_INVALID_PARAM);
    EXPECT_EQ(try_info([](auto& i) { i.header = nullptr; }), E_SECBOOT_INVALID_PARAM);
    EXPECT_EQ(
        try_info([](auto& i) { i.chain = reinterpret_cast<const uint8_t*>(UINTPTR_MAX - 10); }),
        E_SECBOOT_INVALID_PARAM);
    EXPECT_EQ(try_info([](auto& i) { i.sw_type = 0x00030003; }), 0u);
    EXPECT_EQ(try_info([](auto& i) { i.sw_type = 0x00050004; }), E_SECBOOT_SW_TYPE);
    EXPECT_EQ(try_info([](auto& i) { i.sw_type = 0x30000; }), 0u);
    EXPECT_EQ(try_info([](auto& i) { i.sw_version = 1; }), E_SECBOOT_SW_VERSION);
    for (uint32_t n = 0; n < t.info.chain_len; n += 7) {
        ASSERT_EQ(try_info([n](auto& i) { i.chain_len = n; }), E_SECBOOT_CHAIN_PARSE) << n;
    }
}

TEST_F(secboot_test, context_lifecycle) {
    chip.profile("auth_on");
    table t("table80");
    secboot_handle h{};
    EXPECT_EQ(secboot_authenticate(&h, 1, &t.info, &verified), E_SECBOOT_INVALID_PARAM);
    EXPECT_EQ(secboot_init(nullptr, nullptr), E_SECBOOT_NULL_CONTEXT);
    ASSERT_EQ(secboot_init(nullptr, &h), 0u);
    secboot_hash_ops partial = h.hash;  // the built-in engine operations
    partial.final = nullptr;
    EXPECT_EQ(secboot_init(&partial, &h), E_SECBOOT_BAD_HASH_TABLE);
    EXPECT_NE(h.magic, secboot_magic);
    ASSERT_EQ(secboot_init(nullptr, &h), 0u);
    EXPECT_EQ(h.magic, secboot_magic);
    EXPECT_EQ(h.version, secboot_version);
    EXPECT_EQ(secboot_deinit(&h), 0u);
    EXPECT_EQ(secboot_authenticate(&h, 1, &t.info, &verified), E_SECBOOT_INVALID_PARAM);
    EXPECT_EQ(secboot_deinit(nullptr), E_SECBOOT_DEINIT_NULL);
    EXPECT_EQ(secboot_set_params(nullptr, {}), E_SECBOOT_INVALID_PARAM);
}

TEST_F(secboot_test, hash_failure_frees_the_context_for_the_next_authentication) {
    chip.profile("auth_on");
    table t("table80");
    chip.crypto.engine->fail_next();
    EXPECT_EQ(auth(t), E_SECBOOT_HASH);
    chip.crypto.bam->fail_next(ce_regs::pipe_in);
    EXPECT_EQ(auth(t), E_SECBOOT_HASH);
    // Both hash contexts are back in their pool: the full run needs them again.
    EXPECT_EQ(auth(t), 0u);
    EXPECT_EQ(auth(t), 0u);
}

// Engine operations that fail the n-th hash step and count the contexts still held.
struct failing_ops {
    static inline int fail_at = -1;
    static inline int steps = 0;
    static inline int held = 0;

    static bool fail_now() { return steps++ == fail_at; }
    static uint32_t ctx_new(ce_hash_handle** h, uint32_t type) {
        const uint32_t r = ce_hash_ctx_new(h, type);
        held += r == 0 ? 1 : 0;
        return r;
    }
    static uint32_t ctx_free(ce_hash_handle** h) {
        held -= *h != nullptr ? 1 : 0;
        return ce_hash_ctx_free(h);
    }
    static uint32_t update(ce_hash_handle** h, const ce_data_desc* d, uint32_t n) {
        return fail_now() ? ce_hash_failed : ce_hash_update(h, d, n);
    }
    static uint32_t final(ce_hash_handle** h, ce_digest_desc* d) {
        return fail_now() ? ce_hash_failed : ce_hash_final(h, d);
    }
    static uint32_t hash_all(ce_hash_handle** h, const ce_data_desc* d, uint32_t n,
                             ce_digest_desc* out) {
        return fail_now() ? ce_hash_failed : ce_hash_all(h, d, n, out);
    }
    static constexpr secboot_hash_ops ops = {
        ce_hash_engine_init, ce_hash_engine_deinit, ctx_new, ctx_free, update, final, hash_all};
};

TEST_F(secboot_test, a_failure_at_any_hash_step_releases_every_context) {
    chip.profile("auth_on");
    table t("table80");
    secboot_handle h;
    ASSERT_EQ(secboot_init(&failing_ops::ops, &h), 0u);
    int failed_steps = 0;
    for (int n = 0; n < 64; ++n) {
        failing_ops::fail_at = n;
        failing_ops::steps = 0;
        failing_ops::held = 0;
        const uint32_t r = secboot_authenticate(&h, 1, &t.info, &verified);
        EXPECT_EQ(failing_ops::held, 0) << "step " << n;
        if (failing_ops::steps <= n) {
            EXPECT_EQ(r, 0u);  // every step ran and none failed
            break;
        }
        EXPECT_EQ(r, E_SECBOOT_HASH) << "step " << n;
        ++failed_steps;
    }
    // Certificate digests, the root digest and the three image digests all took their turn.
    EXPECT_GE(failed_steps, 6);
    failing_ops::fail_at = -1;
    EXPECT_EQ(auth(t), 0u);
}

TEST_F(secboot_test, fuse_read_error_is_a_fuse_failure_and_is_cleared) {
    chip.profile("auth_on");
    table t("table80");
    chip.fuses->set_row(fuse_regs::read_status, 0xFFFFFFFF);
    EXPECT_EQ(auth(t), E_SECBOOT_FUSES);
    EXPECT_EQ(chip.fuses->row(fuse_regs::read_status), 0x3ffeu);
    EXPECT_EQ(auth(t), 0u);
}

TEST_F(secboot_test, parameter_override) {
    chip.profile("auth_off");
    table t("table80");
    EXPECT_EQ(auth(t), E_SECBOOT_FUSES);  // no root hash in these fuses or built in
    secboot_fuse_info fi{};
    auto root = read_file(authority("root.der"));
#if defined(SECURITY_HAVE_OPENSSL)
    SHA256(root.data(), root.size(), fi.root_hash);
#endif
    fi.hw_id = 0x0009A0E100000051u;
    fi.serial = 0x1234ABCD;
    ASSERT_EQ(secboot_set_params(&handle, fi), 0u);
#if defined(SECURITY_HAVE_OPENSSL)
    EXPECT_EQ(auth(t), 0u);
#endif
    // Only the root hash overridden: the rest comes from the fuses (here an OEM word of 0x51).
    chip.profile("auth_on");
    fi.root_hash[0] ^= 1;
    fi.root_hash_only = 1;
    fi.hw_id = 0;
    ASSERT_EQ(secboot_set_params(&handle, fi), 0u);
    EXPECT_EQ(auth(t), E_SECBOOT_ROOT_MISMATCH);
}

#if defined(SECURITY_HAVE_OPENSSL)
TEST_F(secboot_test, known_authority_skips_only_the_authority_link) {
    chip.profile("auth_on");
    table t("table80_ca_sha1");
    // Break the authority's own signature (the root's link), not what it signs.
    t.bytes[t.cert_off(2) - 1] ^= 1;
    EXPECT_EQ(auth(t), E_SECBOOT_CERT_SIGNATURE);

    x509_chain chain;
    secboot_attest_fields attest;
    ASSERT_EQ(x509_parse_chain(t.info.chain, t.info.chain_len, &chain, &attest, 0, 0, 0), 0);
    secboot_builtin_data b{};
    b.known_ca_set = 1;
    SHA256(chain.certs[2].cert, chain.certs[2].cert_len, b.known_ca_root_set_hash);
    SHA1(chain.certs[1].cert + chain.certs[1].tbs_offset, chain.certs[1].tbs_len,
         b.known_ca_cert_hash);
    secboot_set_builtin_data(&b);
    EXPECT_EQ(auth(t), 0u);
    // The attestation link is still checked.
    t.bytes[t.cert_off(1) - 1] ^= 1;
    EXPECT_EQ(auth(t), E_SECBOOT_CERT_SIGNATURE);
    // A sha256-signed authority is never the known one.
    table plain("table80");
    plain.bytes[plain.cert_off(2) - 1] ^= 1;
    EXPECT_EQ(auth(plain), E_SECBOOT_CERT_SIGNATURE);
}

TEST_F(secboot_test, software_hash_operations_give_the_same_verdicts) {
    secboot_handle h;
    ASSERT_EQ(secboot_init(sectest::openssl_hash_ops(), &h), 0u);
    chip.profile("auth_on");
    table t("table80");
    EXPECT_EQ(secboot_authenticate(&h, 1, &t.info, &verified), 0u);
    t.bytes[t.code_off] ^= 1;
    EXPECT_EQ(secboot_authenticate(&h, 1, &t.info, &verified), E_SECBOOT_IMAGE_SIGNATURE);
}
#endif

}  // namespace
