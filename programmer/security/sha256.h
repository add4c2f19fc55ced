// Software SHA-256: the per-packet digests of validation mode, the read-back check and the digest
// commands. The hardware engine in ce_hash.h serves only the secure-boot library.
#pragma once

#include <cstdint>

constexpr uint32_t sha256_digest_size = 32;
constexpr uint32_t sha256_block_size = 64;

struct sha256_ctx {
    uint32_t bit_count[2];  // message length in bits, low word first
    uint32_t state[8];
    uint8_t buffer[sha256_block_size];  // the bytes of the incomplete block
};

// A null context is ignored by all of these. `block_buffer` is where the incomplete block is
// kept between calls; null means the context's own buffer.
void sha256_init(sha256_ctx* ctx);
void sha256_update(sha256_ctx* ctx, uint8_t* block_buffer, const void* data, uint32_t len);
// A null digest only pads.
void sha256_final(sha256_ctx* ctx, uint8_t* block_buffer, uint8_t* digest);

// One-shot digest of a whole message.
void sha256_digest(const void* data, uint32_t len, uint8_t digest[sha256_digest_size]);

// The compression function alone, for a caller that keeps its own state, count and padding
// (the emulated crypto engine continues a hash from a state loaded into its registers):
// compresses `blocks` whole 64-byte blocks into `state`.
void sha256_compress(uint32_t state[8], const uint8_t* data, uint32_t blocks);
