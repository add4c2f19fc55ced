#include "programmer/security/sha256.h"

#include "programmer/security/bytes_copy.h"

namespace {

constexpr uint32_t k_round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t k_initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t rotr(uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

inline uint32_t load_be(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint32_t big_sigma0(uint32_t x) {
    return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22);
}
inline uint32_t big_sigma1(uint32_t x) {
    return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25);
}
inline uint32_t small_sigma0(uint32_t x) {
    return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3);
}
inline uint32_t small_sigma1(uint32_t x) {
    return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10);
}

// One round; the rounds rotate the roles of the eight working variables instead of moving
// them. From round 16 on, the message word is extended in place just before it is used.
#define R0(a, b, c, d, e, f, g, h, i)                                                        \
    do {                                                                                     \
        w[i] = load_be(data + 4 * (i));                                                      \
        uint32_t t1 = (h) + big_sigma1(e) + ((g) ^ ((e) & ((f) ^ (g)))) + k_round[i] + w[i]; \
        (d) += t1;                                                                           \
        (h) = t1 + big_sigma0(a) + ((b) ^ (((a) ^ (b)) & ((b) ^ (c))));                      \
    } while (0)
#define RS(a, b, c, d, e, f, g, h, i)                                                             \
    do {                                                                                          \
        w[(i)&15] +=                                                                              \
            small_sigma1(w[((i)-2) & 15]) + w[((i)-7) & 15] + small_sigma0(w[((i)-15) & 15]);     \
        uint32_t t1 = (h) + big_sigma1(e) + ((g) ^ ((e) & ((f) ^ (g)))) + k_round[i] + w[(i)&15]; \
        (d) += t1;                                                                                \
        (h) = t1 + big_sigma0(a) + ((b) ^ (((a) ^ (b)) & ((b) ^ (c))));                           \
    } while (0)

}  // namespace

void sha256_compress(uint32_t state[8], const uint8_t* data, uint32_t blocks) {
    uint32_t w[16];
    while (blocks-- > 0) {
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        R0(a, b, c, d, e, f, g, h, 0);
        R0(h, a, b, c, d, e, f, g, 1);
        R0(g, h, a, b, c, d, e, f, 2);
        R0(f, g, h, a, b, c, d, e, 3);
        R0(e, f, g, h, a, b, c, d, 4);
        R0(d, e, f, g, h, a, b, c, 5);
        R0(c, d, e, f, g, h, a, b, 6);
        R0(b, c, d, e, f, g, h, a, 7);
        R0(a, b, c, d, e, f, g, h, 8);
        R0(h, a, b, c, d, e, f, g, 9);
        R0(g, h, a, b, c, d, e, f, 10);
        R0(f, g, h, a, b, c, d, e, 11);
        R0(e, f, g, h, a, b, c, d, 12);
        R0(d, e, f, g, h, a, b, c, 13);
        R0(c, d, e, f, g, h, a, b, 14);
        R0(b, c, d, e, f, g, h, a, 15);
        RS(a, b, c, d, e, f, g, h, 16);
        RS(h, a, b, c, d, e, f, g, 17);
        RS(g, h, a, b, c, d, e, f, 18);
        RS(f, g, h, a, b, c, d, e, 19);
        RS(e, f, g, h, a, b, c, d, 20);
        RS(d, e, f, g, h, a, b, c, 21);
        RS(c, d, e, f, g, h, a, b, 22);
        RS(b, c, d, e, f, g, h, a, 23);
        RS(a, b, c, d, e, f, g, h, 24);
        RS(h, a, b, c, d, e, f, g, 25);
        RS(g, h, a, b, c, d, e, f, 26);
        RS(f, g, h, a, b, c, d, e, 27);
        RS(e, f, g, h, a, b, c, d, 28);
        RS(d, e, f, g, h, a, b, c, 29);
        RS(c, d, e, f, g, h, a, b, 30);
        RS(b, c, d, e, f, g, h, a, 31);
        RS(a, b, c, d, e, f, g, h, 32);
        RS(h, a, b, c, d, e, f, g, 33);
        RS(g, h, a, b, c, d, e, f, 34);
        RS(f, g, h, a, b, c, d, e, 35);
        RS(e, f, g, h, a, b, c, d, 36);
        RS(d, e, f, g, h, a, b, c, 37);
        RS(c, d, e, f, g, h, a, b, 38);
        RS(b, c, d, e, f, g, h, a, 39);
        RS(a, b, c, d, e, f, g, h, 40);
        RS(h, a, b, c, d, e, f, g, 41);
        RS(g, h, a, b, c, d, e, f, 42);
        RS(f, g, h, a, b, c, d, e, 43);
        RS(e, f, g, h, a, b, c, d, 44);
        RS(d, e, f, g, h, a, b, c, 45);
        RS(c, d, e, f, g, h, a, b, 46);
        RS(b, c, d, e, f, g, h, a, 47);
        RS(a, b, c, d, e, f, g, h, 48);
        RS(h, a, b, c, d, e, f, g, 49);
        RS(g, h, a, b, c, d, e, f, 50);
        RS(f, g, h, a, b, c, d, e, 51);
        RS(e, f, g, h, a, b, c, d, 52);
        RS(d, e, f, g, h, a, b, c, 53);
        RS(c, d, e, f, g, h, a, b, 54);
        RS(b, c, d, e, f, g, h, a, 55);
        RS(a, b, c, d, e, f, g, h, 56);
        RS(h, a, b, c, d, e, f, g, 57);
        RS(g, h, a, b, c, d, e, f, 58);
        RS(f, g, h, a, b, c, d, e, 59);
        RS(e, f, g, h, a, b, c, d, 60);
        RS(d, e, f, g, h, a, b, c, 61);
        RS(c, d, e, f, g, h, a, b, 62);
        RS(b, c, d, e, f, g, h, a, 63);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
        data += sha256_block_size;
    }
}

#undef RS
#undef R0

void sha256_init(sha256_ctx* ctx) {
    if (ctx == nullptr) {
        return;
    }
    *ctx = sha256_ctx{};
    for (int i = 0; i < 8; ++i) {
        ctx->state[i] = k_initial[i];
    }
}

void sha256_update(sha256_ctx* ctx, uint8_t* block_buffer, const void* data, uint32_t len) {
    if (ctx == nullptr || len == 0 || data == nullptr) {
        return;
    }
    uint8_t* buf = block_buffer != nullptr ? block_buffer : ctx->buffer;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint32_t used = (ctx->bit_count[0] >> 3) & (sha256_block_size - 1);

    // The byte count is kept in bits across two words; carry the bits that leave the low word.
    uint32_t low = ctx->bit_count[0] + (len << 3);
    ctx->bit_count[1] += (len >> 29) + (low < ctx->bit_count[0] ? 1 : 0);
    ctx->bit_count[0] = low;

    if (used != 0) {
        uint32_t room = sha256_block_size - used;
        if (len < room) {
            sec_copy_bytes(buf + used, in, len);
            return;
        }
        sec_copy_bytes(buf + used, in, room);
        sha256_compress(ctx->state, buf, 1);
        in += room;
        len -= room;
    }
    uint32_t blocks = len / sha256_block_size;
    sha256_compress(ctx->state, in, blocks);
    in += blocks * sha256_block_size;
    sec_copy_bytes(buf, in, len % sha256_block_size);
}

void sha256_final(sha256_ctx* ctx, uint8_t* block_buffer, uint8_t* digest) {
    if (ctx == nullptr) {
        return;
    }
    uint8_t* buf = block_buffer != nullptr ? block_buffer : ctx->buffer;
    uint32_t used = (ctx->bit_count[0] >> 3) & (sha256_block_size - 1);
    buf[used++] = 0x80;
    if (used > 56) {
        for (uint32_t i = used; i < sha256_block_size; ++i) {
            buf[i] = 0;
        }
        sha256_compress(ctx->state, buf, 1);
        used = 0;
    }
    for (uint32_t i = used; i < 56; ++i) {
        buf[i] = 0;
    }
    uint32_t hi = ctx->bit_count[1], lo = ctx->bit_count[0];
    for (int i = 0; i < 4; ++i) {
        buf[56 + i] = static_cast<uint8_t>(hi >> (24 - 8 * i));
        buf[60 + i] = static_cast<uint8_t>(lo >> (24 - 8 * i));
    }
    sha256_compress(ctx->state, buf, 1);
    if (digest == nullptr) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<uint8_t>(ctx->state[i] >> (24 - 8 * j));
        }
    }
}

void sha256_digest(const void* data, uint32_t len, uint8_t digest[sha256_digest_size]) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, nullptr, data, len);
    sha256_final(&ctx, nullptr, digest);
}
