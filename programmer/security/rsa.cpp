#include "programmer/security/rsa.h"

#include "programmer/security/bignum.h"
#include "programmer/security/bytes_equal.h"
#include "programmer/security/secboot.h"

namespace {

constexpr uint8_t digest_info_sha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                        0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
constexpr uint8_t digest_info_sha256[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                          0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                          0x01, 0x05, 0x00, 0x04, 0x20};
// Eight bytes of 0xFF padding at the least, as block type 1 requires.
constexpr uint32_t min_padding = 8;

bool exponent_ok(const x509_bytes& e) {
    return (e.len == 1 && e.ptr[0] == 3) ||
           (e.len == 3 && e.ptr[0] == 1 && e.ptr[1] == 0 && e.ptr[2] == 1);
}

// Byte i of the k-byte big-endian form of m.
uint8_t block_byte(const bignum& m, uint32_t k, uint32_t i) {
    const uint32_t pos = k - 1 - i;  // from the least significant end
    return static_cast<uint8_t>(m.words[pos / 4] >> (8 * (pos % 4)));
}

// 0x00 0x01 0xFF.. 0x00 prefix digest over exactly k bytes, every byte checked. Read straight
// from the number's words: the stack of this path is small.
bool block_matches(const bignum& m, uint32_t k, const uint8_t* prefix, uint32_t prefix_len,
                   const uint8_t* digest, uint32_t digest_len) {
    const uint32_t tail = prefix_len + digest_len;
    if (k < tail + 3 + min_padding || digest_len > 32 || prefix_len > 19) {
        return false;
    }
    const uint32_t sep = k - tail - 1;
    bool good =
        block_byte(m, k, 0) == 0x00 && block_byte(m, k, 1) == 0x01 && block_byte(m, k, sep) == 0x00;
    for (uint32_t i = 2; i < sep; ++i) {
        good = good && block_byte(m, k, i) == 0xFF;
    }
    uint8_t got_prefix[19];
    uint8_t got_digest[32];
    for (uint32_t i = 0; i < prefix_len; ++i) {
        got_prefix[i] = block_byte(m, k, sep + 1 + i);
    }
    for (uint32_t i = 0; i < digest_len; ++i) {
        got_digest[i] = block_byte(m, k, sep + 1 + prefix_len + i);
    }
    if (prefix_len != 0) {
        good = good && sec_bytes_equal(got_prefix, prefix, prefix_len);
    }
    return good && sec_bytes_equal(got_digest, digest, digest_len);
}

int fail(secboot_handle* ctx, uint32_t location, int code, uint32_t v1, uint32_t v2) {
    if (ctx != nullptr) {
        secboot_record_error(ctx, location, static_cast<uint32_t>(code), v1, v2);
    }
    return code;
}

}  // namespace

int rsa_pkcs1_verify(secboot_handle* ctx, const x509_cert* certs, uint32_t key_index,
                     uint32_t sig_index) {
    if (certs == nullptr || key_index >= x509_max_certs || sig_index >= x509_max_certs) {
        return fail(ctx, 0x101, 2, key_index, sig_index);
    }
    const x509_cert& key = certs[key_index];
    const x509_cert& signed_cert = certs[sig_index];
    const uint32_t k = key.public_key.modulus.len;
    if (k < rsa_min_cert_modulus || k > rsa_max_modulus) {
        return fail(ctx, 0x102, 1, k, 0);
    }
    // The signature's number is replaced by the result of the exponentiation.
    bignum n, e, s;
    if (bignum_from_be_bytes(&n, key.public_key.modulus.ptr, k) != 0) {
        return fail(ctx, 0x103, 5, k, 0);
    }
    if (!exponent_ok(key.public_key.exponent)) {
        return fail(ctx, 0x104, 3, key.public_key.exponent.len, 0);
    }
    if (bignum_from_be_bytes(&e, key.public_key.exponent.ptr, key.public_key.exponent.len) != 0) {
        return fail(ctx, 0x105, 5, 0, 0);
    }
    // The signature value is exactly as long as the modulus, and below it as a number (the
    // exponentiation refuses that).
    if (signed_cert.signature_encoded_len != k) {
        return fail(ctx, 0x106, 9, signed_cert.signature_encoded_len, k);
    }
    if (bignum_from_be_bytes(&s, signed_cert.signature.ptr, signed_cert.signature.len) != 0) {
        return fail(ctx, 0x107, 5, signed_cert.signature.len, 0);
    }
    const uint8_t* prefix;
    uint32_t prefix_len, digest_len;
    if (signed_cert.signature_algorithm == x509_alg_sha1_rsa) {
        prefix = digest_info_sha1;
        prefix_len = sizeof(digest_info_sha1);
        digest_len = 20;
    } else if (signed_cert.signature_algorithm == x509_alg_sha256_rsa) {
        prefix = digest_info_sha256;
        prefix_len = sizeof(digest_info_sha256);
        digest_len = 32;
    } else {
        return fail(ctx, 0x108, 4, signed_cert.signature_algorithm, 0);
    }
    if (rsa_public_exp(&s, &s, &e, &n) != 0) {
        return fail(ctx, 0x109, 5, 0, 0);
    }
    if (!block_matches(s, k, prefix, prefix_len, signed_cert.digest, digest_len)) {
        return fail(ctx, 0x10A, 9, sig_index, key_index);
    }
    return 0;
}

int rsa_image_signature_check(const x509_cert* key, const uint8_t* signature, uint32_t sig_len,
                              const uint8_t* digest, uint32_t digest_len) {
    if (key == nullptr || signature == nullptr || digest == nullptr ||
        (digest_len != 20 && digest_len != 32)) {
        return 12;
    }
    const uint32_t k = key->public_key.modulus.len;
    // The attestation key is held to the same 2048-bit floor as every key of the chain: a
    // smaller one is cheap to factor, and every table it signs would pass.
    if (k > rsa_max_modulus || k < rsa_min_cert_modulus || key->public_key.exponent.len > 4 ||
        !exponent_ok(key->public_key.exponent)) {
        return 3;
    }
    bignum n, e, s;
    if (bignum_from_be_bytes(&n, key->public_key.modulus.ptr, k) != 0 ||
        bignum_from_be_bytes(&e, key->public_key.exponent.ptr, key->public_key.exponent.len) != 0 ||
        bignum_from_be_bytes(&s, signature, sig_len) != 0 || rsa_public_exp(&s, &s, &e, &n) != 0) {
        return 5;
    }
    return block_matches(s, k, nullptr, 0, digest, digest_len) ? 0 : 12;
}
