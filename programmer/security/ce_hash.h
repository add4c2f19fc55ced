// The crypto engine's hash path (SHA-1 and SHA-256 over the BAM). Only the secure-boot library
// uses it, through the seven operations of its hash table.
#pragma once

#include <cstdint>

#include "programmer/hw/reg.h"

constexpr uint32_t ce_sha1 = 1;
constexpr uint32_t ce_sha256 = 2;
constexpr uint32_t ce_sha1_digest_size = 20;
constexpr uint32_t ce_sha256_digest_size = 32;

constexpr uint32_t ce_hash_ok = 0;
constexpr uint32_t ce_hash_failed = 1;
constexpr uint32_t ce_hash_bad_arg = 2;

constexpr uint32_t ce_block = 64;
constexpr uint32_t ce_buffer_size = 0x8000;
constexpr uint32_t ce_fifo_size = 256;
constexpr uint32_t ce_max_chunk_default = 511 * ce_block;  // what fits in an aligned buffer
constexpr uint32_t ce_wait_limit = 100000;

// The engine's transfer buffers and descriptor FIFOs: memory the BAM reaches by physical
// address, at the top of the non-cached area.
constexpr hw::paddr_t ce_dma_base = 0x867c0000;
constexpr uint32_t ce_dma_size = 0x11000;

struct ce_hash_ctx {
    uint32_t block_len;
    uint32_t state[8];  // in memory the big-endian digest bytes
    uint32_t count[2];  // bytes hashed so far, low word first
    uint8_t type;
    uint8_t first;
    uint8_t last;
    uint8_t partial[ce_block];
    uint32_t partial_len;
    uint8_t reserved[76];
};
static_assert(sizeof(ce_hash_ctx) == 192);

struct ce_hash_handle {
    ce_hash_ctx* ctx;
};

struct ce_data_desc {
    const void* data;
    uint32_t len;
};

struct ce_digest_desc {
    void* data;
    uint32_t len;  // capacity on the way in, digest size on the way out
};

uint32_t ce_hash_engine_init();
uint32_t ce_hash_engine_deinit();
uint32_t ce_hash_ctx_new(ce_hash_handle** handle, uint32_t type);
uint32_t ce_hash_ctx_free(ce_hash_handle** handle);
uint32_t ce_hash_update(ce_hash_handle** handle, const ce_data_desc* data, uint32_t count);
uint32_t ce_hash_final(ce_hash_handle** handle, ce_digest_desc* digest);
uint32_t ce_hash_all(ce_hash_handle** handle, const ce_data_desc* data, uint32_t count,
                     ce_digest_desc* digest);

extern uint32_t ce_max_chunk;
