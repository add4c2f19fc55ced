#include "programmer/security/bignum.h"

namespace {

void clear(bignum* b) {
    for (uint32_t i = 0; i < bignum_words; ++i) {
        b->words[i] = 0;
    }
    b->count = 1;
}

void copy(bignum* dst, const bignum* src) {
    for (uint32_t i = 0; i < bignum_words; ++i) {
        dst->words[i] = src->words[i];
    }
    dst->count = src->count;
}

// r = a * b * 2^(-32n) mod m, word-serial: each word of b is multiplied in and the sum reduced
// by one word in the same pass. Inputs below m.
bool mont_mul(bignum* r, const bignum* a, const bignum* b, const bignum* m, uint32_t n,
              uint32_t d) {
    uint32_t t[bignum_words + 1] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t bi = b->words[i];
        uint64_t s = uint64_t{t[0]} + uint64_t{a->words[0]} * bi;
        uint64_t c1 = s >> 32;
        const uint64_t q = static_cast<uint32_t>(static_cast<uint32_t>(s) * d);
        uint64_t u = uint64_t{static_cast<uint32_t>(s)} + q * m->words[0];
        uint64_t c2 = u >> 32;
        for (uint32_t j = 1; j < n; ++j) {
            s = uint64_t{t[j]} + uint64_t{a->words[j]} * bi + c1;
            c1 = s >> 32;
            u = uint64_t{static_cast<uint32_t>(s)} + q * m->words[j] + c2;
            c2 = u >> 32;
            t[j - 1] = static_cast<uint32_t>(u);
        }
        s = uint64_t{t[n]} + c1 + c2;
        t[n - 1] = static_cast<uint32_t>(s);
        t[n] = static_cast<uint32_t>(s >> 32);
    }
    for (uint32_t j = 0; j < n; ++j) {
        r->words[j] = t[j];
    }
    for (uint32_t j = n; j < bignum_words; ++j) {
        r->words[j] = 0;
    }
    r->count = n;
    if (t[n] != 0 || bignum_cmp(r, m, n) >= 0) {
        int32_t borrow = bignum_sub(r, m, n);
        // The top carry must be cancelled by exactly this one subtraction.
        if (t[n] + static_cast<uint32_t>(borrow) != 0) {
            return false;
        }
    }
    return true;
}

// x = x * 2^32 mod m, for x below m. The quotient digit is estimated from the top words against
// the top word of m plus one, so it never overshoots; the few units it falls short are taken off
// by subtraction.
void shift_word_mod(bignum* x, const bignum* m, uint32_t n) {
    uint32_t y[bignum_words + 1];
    y[0] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        y[i + 1] = x->words[i];
    }
    const uint64_t top = (uint64_t{y[n]} << 32) | y[n - 1];
    const uint64_t q = top / (uint64_t{m->words[n - 1]} + 1);
    uint64_t carry = 0;
    uint32_t borrow = 0;
    for (uint32_t i = 0; i <= n; ++i) {
        const uint64_t prod = q * (i < n ? m->words[i] : 0) + carry;
        carry = prod >> 32;
        const uint64_t d = uint64_t{y[i]} - static_cast<uint32_t>(prod) - borrow;
        y[i] = static_cast<uint32_t>(d);
        borrow = static_cast<uint32_t>(d >> 63);
    }
    // y is now below a small multiple of m: subtract while it is not below m.
    for (;;) {
        bool below = y[n] == 0;
        if (below) {
            for (uint32_t i = n; i-- > 0;) {
                if (y[i] != m->words[i]) {
                    below = y[i] < m->words[i];
                    break;
                }
                if (i == 0) {
                    below = false;  // equal
                }
            }
        }
        if (below) {
            break;
        }
        borrow = 0;
        for (uint32_t i = 0; i <= n; ++i) {
            const uint64_t d = uint64_t{y[i]} - (i < n ? m->words[i] : 0) - borrow;
            y[i] = static_cast<uint32_t>(d);
            borrow = static_cast<uint32_t>(d >> 63);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        x->words[i] = y[i];
    }
}

// rr = 2^(64n) mod m: R mod m from the two's complement of m, then n word shifts.
void r_squared(bignum* rr, const bignum* m, uint32_t n) {
    clear(rr);
    uint32_t carry = 1;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t s = uint64_t{~m->words[i]} + carry;
        rr->words[i] = static_cast<uint32_t>(s);
        carry = static_cast<uint32_t>(s >> 32);
    }
    rr->count = n;
    // m has its top word at least 2^30, so R - m is below 3m.
    for (int i = 0; i < 3 && bignum_cmp(rr, m, n) >= 0; ++i) {
        bignum_sub(rr, m, n);
    }
    for (uint32_t i = 0; i < n; ++i) {
        shift_word_mod(rr, m, n);
    }
}

}  // namespace

int bignum_from_be_bytes(bignum* b, const uint8_t* bytes, uint32_t len) {
    if (b == nullptr || bytes == nullptr || len == 0) {
        return 6;
    }
    if (len > bignum_max_bytes) {
        return 4;
    }
    clear(b);
    for (uint32_t i = 0; i < len; ++i) {
        uint32_t pos = len - 1 - i;  // byte i from the least significant end
        b->words[i / 4] |= uint32_t{bytes[pos]} << (8 * (i % 4));
    }
    b->count = (len + 3) / 4;
    while (b->count > 1 && b->words[b->count - 1] == 0) {
        --b->count;
    }
    return 0;
}

int bignum_cmp(const bignum* a, const bignum* b, uint32_t n) {
    for (uint32_t i = n; i-- > 0;) {
        if (a->words[i] != b->words[i]) {
            return a->words[i] < b->words[i] ? -1 : 1;
        }
    }
    return 0;
}

uint32_t bignum_add(bignum* a, const bignum* b, uint32_t n) {
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t s = uint64_t{a->words[i]} + b->words[i] + carry;
        a->words[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    return static_cast<uint32_t>(carry);
}

int32_t bignum_sub(bignum* a, const bignum* b, uint32_t n) {
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t s = uint64_t{a->words[i]} - b->words[i] - borrow;
        a->words[i] = static_cast<uint32_t>(s);
        borrow = static_cast<uint32_t>(s >> 63);
    }
    return borrow != 0 ? -1 : 0;
}

uint32_t mont_inverse_word(uint32_t n0) {
    // Bit by bit: keep x * n0 == 1 modulo 2^(i+1).
    uint32_t x = 1;
    for (uint32_t i = 1; i < 32; ++i) {
        if (((x * n0) >> i) & 1) {
            x |= uint32_t{1} << i;
        }
    }
    return x;
}

int32_t bignum_top_bit(const bignum* e, uint32_t n) {
    if (n > bignum_words) {
        return -2;
    }
    for (uint32_t i = n; i-- > 0;) {
        uint32_t w = e->words[i];
        if (w != 0) {
            int32_t bit = 31;
            while ((w >> bit) == 0) {
                --bit;
            }
            return static_cast<int32_t>(32 * i) + bit;
        }
    }
    return -1;
}

int mont_exp(bignum* result, const bignum* base, const bignum* exponent, const bignum* modulus,
             uint32_t n, uint32_t exponent_words, bignum scratch[4]) {
    if (result == nullptr || base == nullptr || exponent == nullptr || modulus == nullptr ||
        scratch == nullptr) {
        return -1;
    }
    bignum* b1 = &scratch[0];
    bignum* b2 = &scratch[1];
    bignum* b3 = &scratch[2];
    bignum* acc = &scratch[3];
    bool ok = n >= 2 && n <= bignum_words && bignum_cmp(base, modulus, n) < 0 &&
              modulus->words[n - 1] >= 0x40000000;
    int32_t t = ok ? bignum_top_bit(exponent, exponent_words) : -2;
    if (t == -2) {
        ok = false;
    }
    if (ok && t == -1) {
        clear(result);
        result->words[0] = 1;
        return 0;
    }
    if (ok && t == 0) {
        copy(result, base);
        result->count = n;
        return 0;
    }
    uint32_t d = 0;
    if (ok) {
        d = mont_inverse_word(modulus->words[0]);
        ok = d * modulus->words[0] == 1;  // an even modulus has no inverse
        d = 0 - d;
    }
    if (ok) {
        r_squared(acc, modulus, n);
        ok = mont_mul(b1, base, acc, modulus, n, d) && mont_mul(b2, b1, b1, modulus, n, d);
    }
    auto window = [exponent](int32_t bit) { return (exponent->words[bit / 32] >> (bit % 32)) & 3; };
    const int32_t g = t & ~1;
    bool need_b3 = false;
    for (int32_t bit = g; ok && bit >= 0; bit -= 2) {
        need_b3 = need_b3 || window(bit) == 3;
    }
    if (ok && need_b3) {
        ok = mont_mul(b3, b2, b1, modulus, n, d);
    }
    if (ok) {
        const bignum* table[4] = {nullptr, b1, b2, b3};
        uint32_t top = window(g);
        int32_t squares_first = 2;
        if (top == 1) {
            // base^1 followed by a squaring equals base^2 followed by none.
            copy(acc, b2);
            squares_first = 1;
        } else {
            copy(acc, table[top]);
        }
        for (int32_t bit = g - 2; ok && bit >= 0; bit -= 2) {
            int32_t squares = bit == g - 2 ? squares_first : 2;
            for (int32_t s = 0; ok && s < squares; ++s) {
                ok = mont_mul(acc, acc, acc, modulus, n, d);
            }
            uint32_t w = window(bit);
            if (ok && w != 0) {
                ok = mont_mul(acc, acc, table[w], modulus, n, d);
            }
        }
    }
    if (ok) {
        clear(b2);
        b2->words[0] = 1;
        ok = mont_mul(result, acc, b2, modulus, n, d);
    }
    if (!ok) {
        clear(result);
        return -1;
    }
    return 0;
}

int rsa_public_exp(bignum* result, const bignum* signature, const bignum* exponent,
                   const bignum* modulus) {
    if (result == nullptr || signature == nullptr || exponent == nullptr || modulus == nullptr) {
        return 1;
    }
    if (signature->count > modulus->count) {
        clear(result);
        return 1;
    }
    // The words above the signature's count are zero (every bignum is cleared before it is
    // filled), so it is already zero-extended to the modulus; result may be the signature itself,
    // which the exponentiation reads before it writes the result.
    bignum scratch[4];
    const int r =
        mont_exp(result, signature, exponent, modulus, modulus->count, exponent->count, scratch);
    result->count = modulus->count;
    return r == 0 ? 0 : 1;
}
