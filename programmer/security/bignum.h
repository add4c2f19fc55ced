// Fixed-capacity big numbers (4096 bits) for RSA public-key operations; no allocation.
#pragma once

#include <cstdint>

constexpr uint32_t bignum_words = 128;
constexpr uint32_t bignum_max_bytes = bignum_words * 4;

struct bignum {
    uint32_t words[bignum_words];  // least significant first
    uint32_t count;                // significant words, at least 1
};

// 0; 6 for null or empty input; 4 for more than bignum_max_bytes.
int bignum_from_be_bytes(bignum* b, const uint8_t* bytes, uint32_t len);
// Compares the low n words from the top: -1, 0 or 1.
int bignum_cmp(const bignum* a, const bignum* b, uint32_t n);
// a += b over n words; the carry (0 or 1).
uint32_t bignum_add(bignum* a, const bignum* b, uint32_t n);
// a -= b over n words; the borrow (0 or -1).
int32_t bignum_sub(bignum* a, const bignum* b, uint32_t n);
// Inverse of an odd word modulo 2^32.
uint32_t mont_inverse_word(uint32_t n0);
// Index of the highest set bit of the low n words; -1 when zero; -2 when n is out of range.
int32_t bignum_top_bit(const bignum* e, uint32_t n);
// result = base^exponent mod modulus over n modulus words; 0, or -1 with the result cleared.
int mont_exp(bignum* result, const bignum* base, const bignum* exponent, const bignum* modulus,
             uint32_t n, uint32_t exponent_words, bignum scratch[4]);
// result = signature^exponent mod modulus; 0 or 1.
int rsa_public_exp(bignum* result, const bignum* signature, const bignum* exponent,
                   const bignum* modulus);
