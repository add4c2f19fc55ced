#include "programmer/security/sha256.h"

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

// One round; the callers rotate the roles of the eight working variables instead of moving them.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, k, w)                                   \
    do {                                                                             \
        uint32_t t1 = (h) + big_sigma1(e) + ((g) ^ ((e) & ((f) ^ (g)))) + (k) + (w); \
        uint32_t t2 = big_sigma0(a) + (((a) & (b)) | ((c) & ((a) | (b))));           \
        (d) += t1;                                                                   \
        (h) = t1 + t2;                                                               \
    } while (0)

#define SHA256_EIGHT(i, w0, w1, w2, w3, w4, w5, w6, w7)             \
    do {                                                            \
        SHA256_ROUND(a, b, c, d, e, f, g, h, k_round[(i) + 0], w0); \
        SHA256_ROUND(h, a, b, c, d, e, f, g, k_round[(i) + 1], w1); \
        SHA256_ROUND(g, h, a, b, c, d, e, f, k_round[(i) + 2], w2); \
        SHA256_ROUND(f, g, h, a, b, c, d, e, k_round[(i) + 3], w3); \
        SHA256_ROUND(e, f, g, h, a, b, c, d, k_round[(i) + 4], w4); \
        SHA256_ROUND(d, e, f, g, h, a, b, c, k_round[(i) + 5], w5); \
        SHA256_ROUND(c, d, e, f, g, h, a, b, k_round[(i) + 6], w6); \
        SHA256_ROUND(b, c, d, e, f, g, h, a, k_round[(i) + 7], w7); \
    } while (0)

// Compresses `blocks` whole 64-byte blocks.
void compress(uint32_t state[8], const uint8_t* data, uint32_t blocks) {
    uint32_t w[16];
    while (blocks-- > 0) {
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 16; ++i) {
            w[i] = load_be(data + 4 * i);
        }
        SHA256_EIGHT(0, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
        SHA256_EIGHT(8, w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
        for (int i = 16; i < 64; i += 16) {
            for (int j = 0; j < 16; ++j) {
                w[j] += small_sigma1(w[(j + 14) & 15]) + w[(j + 9) & 15] +
                        small_sigma0(w[(j + 1) & 15]);
            }
            SHA256_EIGHT(i, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
            SHA256_EIGHT(i + 8, w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
        }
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

#undef SHA256_EIGHT
#undef SHA256_ROUND

void copy_bytes(uint8_t* dst, const uint8_t* src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        dst[i] = src[i];
    }
}

}  // namespace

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
            copy_bytes(buf + used, in, len);
            return;
        }
        copy_bytes(buf + used, in, room);
        compress(ctx->state, buf, 1);
        in += room;
        len -= room;
    }
    uint32_t blocks = len / sha256_block_size;
    compress(ctx->state, in, blocks);
    in += blocks * sha256_block_size;
    copy_bytes(buf, in, len % sha256_block_size);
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
        compress(ctx->state, buf, 1);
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
    compress(ctx->state, buf, 1);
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
