// RSA signature checks: certificate signatures (PKCS#1 v1.5 with DigestInfo) and the image
// signature (type 1 padding around the bare digest).
#pragma once

#include <cstdint>

#include "programmer/security/x509.h"

struct secboot_handle;

constexpr uint32_t rsa_min_cert_modulus = 256;
constexpr uint32_t rsa_max_modulus = 512;

// Verifies certs[sig_index]'s signature with certs[key_index]'s key against the digest stored
// in certs[sig_index]. 0; 2 bad index; 1 bad modulus length; 3 bad exponent; 4 unsupported
// algorithm; 5 conversion or exponentiation failure; 9 padding, length or digest mismatch.
// Failures are recorded in ctx when it is given.
int rsa_pkcs1_verify(secboot_handle* ctx, const x509_cert* certs, uint32_t key_index,
                     uint32_t sig_index);

// The image signature with `key`'s public key over `digest` (20 or 32 bytes). 0; 3 key not
// usable; 5 conversion or exponentiation failure; 12 padding or digest mismatch.
int rsa_image_signature_check(const x509_cert* key, const uint8_t* signature, uint32_t sig_len,
                              const uint8_t* digest, uint32_t digest_len);
