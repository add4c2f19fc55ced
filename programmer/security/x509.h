// X.509 certificate chain parser: the attestation certificate, an optional authority and one
// root (or several, of which the fuses select one), padded with 0xFF bytes. Signatures are not
// checked here.
#pragma once

#include <cstdint>

#include "programmer/security/attest_fields.h"

constexpr uint32_t x509_max_certs = 3;
constexpr uint32_t x509_max_key_bytes = 512;
constexpr uint32_t x509_max_exponent_bytes = 4;
constexpr uint32_t x509_max_chain_area = 0x2fffd;
constexpr uint32_t x509_max_roots_area = 1179630;
constexpr uint32_t x509_max_elements = 18;
constexpr uint32_t x509_max_roots = 16;

enum : uint32_t {
    x509_alg_md5_rsa = 0,
    x509_alg_md2_rsa = 1,
    x509_alg_sha1_rsa = 2,
    x509_alg_sha256_rsa = 3,
    x509_alg_other = 4,
};

enum : uint32_t { x509_key_rsa = 0, x509_key_other = 3 };

enum : uint32_t {
    x509_ku_digital_signature = 0x100,
    x509_ku_key_cert_sign = 0x08,
};

struct x509_bytes {
    const uint8_t* ptr;
    uint32_t len;
};

struct x509_name {
    uint32_t rdn_count;
    const uint8_t* ptr;  // the Name's DER content
    uint32_t len;
};

struct x509_time {
    uint32_t seconds;  // since 1980-01-06 00:00:00; 0 outside 1980-01-06 .. 2099-12-31
    x509_bytes raw;
};

struct x509_cert {
    uint32_t version;  // 0, 1 or 2 for v1..v3
    x509_bytes serial;
    uint32_t tbs_algorithm;
    x509_name issuer;
    x509_time not_before;
    x509_time not_after;
    x509_name subject;
    x509_bytes issuer_unique_id;
    x509_bytes subject_unique_id;
    uint8_t extensions_present;
    struct {
        uint8_t present;
        x509_bytes key_id;
        x509_name issuer;
        x509_bytes serial;
    } authority_key_id;
    struct {
        uint8_t present;
        x509_bytes value;
    } subject_key_id;
    struct {
        uint8_t present;
        uint32_t value;  // 9 bits: digitalSignature 0x100 .. decipherOnly 0x001
    } key_usage;
    struct {
        uint8_t present;
        uint32_t purposes;  // bit n: key purpose n under id-kp
    } ext_key_usage;
    struct {
        uint8_t present;
        uint8_t ca;
        int32_t path_len;  // -1 when absent
    } basic_constraints;
    uint32_t tbs_offset;  // of the signed part, with its tag and length, from the certificate start
    uint32_t tbs_len;
    uint32_t cert_len;
    const uint8_t* cert;  // the certificate's first byte
    struct {
        uint32_t type;
        x509_bytes modulus;   // leading zero bytes removed
        x509_bytes exponent;  // leading zero bytes removed
    } public_key;
    uint32_t signature_algorithm;
    x509_bytes signature;            // leading zero bytes removed
    uint32_t signature_encoded_len;  // the BIT STRING's value before zero bytes are removed
    uint8_t digest[32];              // filled by the secure-boot library
};

struct x509_chain {
    x509_cert certs[x509_max_certs];
    uint32_t count;
    // The root certificates as they stand together in the area: the selected root alone, or
    // every root when several are fused.
    x509_bytes roots;
};

// 0; 8 null argument; 1 wrap-around, overrun, a lone certificate or a non-0xFF trailing byte;
// 3 malformed; 9 unsupported key or algorithm.
int x509_parse_chain(const uint8_t* area, uint32_t len, x509_chain* chain,
                     secboot_attest_fields* attest, uint32_t several_roots, uint32_t selected_root,
                     uint32_t root_count);
// Parses one certificate at the cursor's position and steps past it; attest may be null.
int x509_parse_cert(const uint8_t** pos, uint32_t* remaining, x509_cert* cert,
                    secboot_attest_fields* attest);
// 0 or 3: the structural links between the certificates.
int x509_check_chain(const x509_chain* chain, uint32_t required_key_usage);
uint32_t x509_time_to_seconds(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                              uint32_t minute, uint32_t second);
bool x509_names_equal(const x509_name* a, const x509_name* b);
