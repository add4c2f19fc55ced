#include "programmer/security/ce_hash.h"

#include "programmer/hw/cpu.h"
#include "programmer/hw/mem.h"
#include "programmer/security/bam.h"
#include "programmer/security/bam_regs.h"
#include "programmer/security/bytes_copy.h"
#include "programmer/security/ce_regs.h"

uint32_t ce_max_chunk = ce_max_chunk_default;

namespace {

// Two static pools: one-word handles (requests up to 15 bytes) and contexts (16..247 bytes).
constexpr uint32_t handle_slots = 8;
constexpr uint32_t handle_slot_size = 16;
constexpr uint32_t ctx_slots = 2;
constexpr uint32_t ctx_slot_size = 248;

struct pools {
    alignas(8) uint8_t handles[handle_slots][handle_slot_size];
    alignas(8) uint8_t contexts[ctx_slots][ctx_slot_size];
    uint8_t handle_used[handle_slots];
    uint8_t ctx_used[ctx_slots];
    uint8_t ready;
};
pools pool;

void* pool_alloc(uint32_t size) {
    if (!pool.ready) {
        sec_clear_bytes(&pool, sizeof(pool));
        pool.ready = 1;
    }
    if (size == 0 || size >= ctx_slot_size) {
        return nullptr;
    }
    const bool small = size < handle_slot_size;
    uint8_t* used = small ? pool.handle_used : pool.ctx_used;
    const uint32_t slots = small ? handle_slots : ctx_slots;
    for (uint32_t i = 0; i < slots; ++i) {
        if (!used[i]) {
            used[i] = 1;
            return small ? static_cast<void*>(pool.handles[i]) : pool.contexts[i];
        }
    }
    return nullptr;
}

void pool_free(void* p) {
    for (uint32_t i = 0; i < handle_slots; ++i) {
        if (p == pool.handles[i]) {
            pool.handle_used[i] = 0;
        }
    }
    for (uint32_t i = 0; i < ctx_slots; ++i) {
        if (p == pool.contexts[i]) {
            sec_clear_bytes(pool.contexts[i], ctx_slot_size);
            pool.ctx_used[i] = 0;
        }
    }
}

struct engine_state {
    bam_pipe in;
    bam_pipe out;
    uint8_t* buf_in;
    uint8_t* buf_out;
    hw::paddr_t buf_in_phys;
    hw::paddr_t buf_out_phys;
    uint8_t created;
};
engine_state engine;

constexpr uint32_t sha1_iv[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
constexpr uint32_t sha256_iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

uint32_t bswap(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

uint32_t state_words(const ce_hash_ctx* ctx) {
    return ctx->type == ce_sha1 ? 5 : 8;
}
uint32_t digest_size(const ce_hash_ctx* ctx) {
    return ctx->type == ce_sha1 ? ce_sha1_digest_size : ce_sha256_digest_size;
}
uint32_t round64(uint32_t n) {
    return (n + ce_block - 1) & ~(ce_block - 1);
}

// Waits for any of `bits`; a raised error bit or an exhausted bound fails.
uint32_t wait_status(uint32_t bits) {
    for (uint32_t i = 0; i < ce_wait_limit; ++i) {
        uint32_t s = hw::read32(ce_regs::status);
        if (s & ce_regs::status_errors) {
            return ce_hash_failed;
        }
        if (s & bits) {
            return ce_hash_ok;
        }
        hw::cpu_relax();
    }
    return ce_hash_failed;
}

ce_hash_ctx* ctx_of(ce_hash_handle** handle) {
    if (handle == nullptr || *handle == nullptr) {
        return nullptr;
    }
    ce_hash_ctx* ctx = (*handle)->ctx;
    if (ctx == nullptr || (ctx->type != ce_sha1 && ctx->type != ce_sha256)) {
        return nullptr;
    }
    return ctx;
}

// One engine block of at most ce_max_chunk bytes; an empty block is only valid as the last.
uint32_t transfer(ce_hash_ctx* ctx, const uint8_t* data, uint32_t len, bool last) {
    if (!engine.created || len > ce_max_chunk || len > ce_buffer_size || (len == 0 && !last)) {
        return ce_hash_failed;
    }
    ctx->block_len = len;
    ctx->last = last ? 1 : 0;
    const uint32_t words = state_words(ctx);
    hw::write32(ce_regs::cipher_seg_cfg, 0);
    hw::write32(ce_regs::hash_seg_cfg, 0);
    for (uint32_t i = 0; i < words; ++i) {
        hw::write32(ce_regs::hash_state0 + 4 * i, ctx->state[i]);
    }
    uint32_t cfg = ctx->type == ce_sha1 ? ce_regs::hash_cfg_sha1 : ce_regs::hash_cfg_sha256;
    hw::write32(ce_regs::hash_seg_cfg, cfg | (last ? ce_regs::hash_cfg_last : 0));
    hw::write32(ce_regs::hash_count_lo, ctx->count[0]);
    hw::write32(ce_regs::hash_count_hi, ctx->count[1]);
    hw::write32(ce_regs::hash_seg_size, len);
    hw::write32(ce_regs::hash_seg_start, 0);
    const uint32_t padded = round64(len);
    hw::write32(ce_regs::seg_size, padded);
    hw::write32(ce_regs::go, 1);
    if (wait_status(ce_regs::status_cfg_taken) != ce_hash_ok) {
        return ce_hash_failed;
    }
    if (padded != 0) {
        sec_copy_bytes(engine.buf_in, data, len);
        sec_clear_bytes(engine.buf_in + len, padded - len);
        hw::dcache_clean_range(engine.buf_in_phys, padded);
        hw::dcache_clean_range(engine.in.fifo, engine.in.fifo_size);
        hw::dcache_clean_range(engine.out.fifo, engine.out.fifo_size);
        if (bam_pipe_queue(&engine.in, engine.buf_in_phys, static_cast<uint16_t>(padded),
                           bam_regs::desc_flag_eot | bam_regs::desc_flag_nwd) != 0 ||
            bam_pipe_poll(&engine.in) != 0) {
            return ce_hash_failed;
        }
    }
    if (wait_status(ce_regs::status_done) != ce_hash_ok) {
        return ce_hash_failed;
    }
    if (!last) {
        ctx->count[0] = hw::read32(ce_regs::hash_count_lo);
        ctx->count[1] = hw::read32(ce_regs::hash_count_hi);
    }
    for (uint32_t i = 0; i < (last ? words : 8); ++i) {
        ctx->state[i] = hw::read32(ce_regs::hash_state0 + 4 * i);
    }
    ctx->first = 0;
    return ce_hash_ok;
}

uint32_t transfer_blocks(ce_hash_ctx* ctx, const uint8_t* data, uint32_t len) {
    while (len > 0) {
        uint32_t n = len < ce_max_chunk ? len : ce_max_chunk;
        if (transfer(ctx, data, n, false) != ce_hash_ok) {
            return ce_hash_failed;
        }
        data += n;
        len -= n;
    }
    return ce_hash_ok;
}

uint32_t copy_digest(ce_hash_ctx* ctx, ce_digest_desc* digest) {
    const uint32_t size = digest_size(ctx);
    sec_copy_bytes(digest->data, ctx->state, size);
    digest->len = size;
    return ce_hash_ok;
}

bool digest_ok(const ce_hash_ctx* ctx, const ce_digest_desc* digest) {
    return digest != nullptr && digest->data != nullptr && digest->len >= digest_size(ctx);
}

// The pipes keep their set-up unless the BAM was reset underneath them.
bool pipes_configured() {
    const hw::paddr_t bam = bam_regs::crypto_base;
    return engine.created && (hw::read32(bam + bam_regs::ctrl) & bam_regs::ctrl_enable) != 0 &&
           hw::read32(bam + bam_regs::pipe_base(ce_regs::pipe_in) + bam_regs::p_fifo_addr) ==
               engine.in.fifo;
}

}  // namespace

uint32_t ce_hash_engine_init() {
    ce_max_chunk = ce_max_chunk_default;
    if (!pipes_configured()) {
        engine.created = 0;
        bam_device* dev = bam_crypto_device();
        if (bam_device_init(dev, bam_regs::crypto_base) != 0) {
            return ce_hash_failed;
        }
        uint8_t* area = static_cast<uint8_t*>(hw::fixed_region(ce_dma_base, ce_dma_size));
        if (area == nullptr) {
            return ce_hash_failed;
        }
        // FIFOs first, then the two buffers aligned up to 64 bytes.
        uint32_t off = 0;
        uint8_t* fifo_in = area + off;
        hw::paddr_t fifo_in_phys = ce_dma_base + off;
        off += ce_fifo_size;
        uint8_t* fifo_out = area + off;
        hw::paddr_t fifo_out_phys = ce_dma_base + off;
        off += ce_fifo_size;
        off = round64(off);
        engine.buf_in = area + off;
        engine.buf_in_phys = ce_dma_base + off;
        off = round64(off + ce_buffer_size);
        engine.buf_out = area + off;
        engine.buf_out_phys = ce_dma_base + off;
        if (bam_pipe_open(&engine.in, dev, ce_regs::pipe_in, bam_dir_to_peripheral, fifo_in_phys,
                          fifo_in, ce_fifo_size) != 0 ||
            bam_pipe_open(&engine.out, dev, ce_regs::pipe_out, bam_dir_from_peripheral,
                          fifo_out_phys, fifo_out, ce_fifo_size) != 0) {
            return ce_hash_failed;
        }
        engine.created = 1;
    } else if (bam_pipe_enable(&engine.in) != 0 || bam_pipe_enable(&engine.out) != 0) {
        return ce_hash_failed;
    }
    hw::write32(ce_regs::config, ce_regs::config_initial);
    uint32_t v = hw::read32(ce_regs::config);
    hw::write32(ce_regs::config, (v & ce_regs::config_keep_mask) | ce_regs::config_set);
    return ce_hash_ok;
}

uint32_t ce_hash_engine_deinit() {
    if (!engine.created) {
        return ce_hash_ok;
    }
    bam_pipe_disable(&engine.in);
    bam_pipe_disable(&engine.out);
    return ce_hash_ok;
}

uint32_t ce_hash_ctx_new(ce_hash_handle** handle, uint32_t type) {
    if (handle == nullptr || (type != ce_sha1 && type != ce_sha256)) {
        return ce_hash_bad_arg;
    }
    auto* h = static_cast<ce_hash_handle*>(pool_alloc(sizeof(ce_hash_handle)));
    if (h == nullptr) {
        return ce_hash_bad_arg;
    }
    auto* ctx = static_cast<ce_hash_ctx*>(pool_alloc(sizeof(ce_hash_ctx)));
    if (ctx == nullptr) {
        pool_free(h);
        return ce_hash_bad_arg;
    }
    sec_clear_bytes(ctx, sizeof(*ctx));
    ctx->type = static_cast<uint8_t>(type);
    ctx->first = 1;
    const uint32_t* iv = type == ce_sha1 ? sha1_iv : sha256_iv;
    for (uint32_t i = 0; i < state_words(ctx); ++i) {
        ctx->state[i] = bswap(iv[i]);
    }
    h->ctx = ctx;
    *handle = h;
    return ce_hash_ok;
}

uint32_t ce_hash_ctx_free(ce_hash_handle** handle) {
    if (handle == nullptr || *handle == nullptr) {
        return ce_hash_bad_arg;
    }
    if ((*handle)->ctx != nullptr) {
        pool_free((*handle)->ctx);
    }
    pool_free(*handle);
    *handle = nullptr;
    return ce_hash_ok;
}

uint32_t ce_hash_update(ce_hash_handle** handle, const ce_data_desc* data, uint32_t count) {
    ce_hash_ctx* ctx = ctx_of(handle);
    if (ctx == nullptr || data == nullptr || count != 1 || (data->data == nullptr && data->len)) {
        return ce_hash_bad_arg;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data->data);
    uint32_t len = data->len;
    if (ctx->partial_len > ce_block) {
        return ce_hash_failed;
    }
    // Kept in 64 bits so neither the buffered length nor the message length can wrap.
    const uint64_t total = (uint64_t{ctx->count[1]} << 32 | ctx->count[0]) + ctx->partial_len + len;
    if (total > 0xFFFFFFFFu) {
        return ce_hash_failed;
    }
    if (uint64_t{ctx->partial_len} + len <= ce_block) {
        sec_copy_bytes(ctx->partial + ctx->partial_len, in, len);
        ctx->partial_len += len;
        return ce_hash_ok;
    }
    uint32_t fill = ce_block - ctx->partial_len;
    sec_copy_bytes(ctx->partial + ctx->partial_len, in, fill);
    ctx->partial_len = ce_block;
    if (transfer(ctx, ctx->partial, ce_block, false) != ce_hash_ok) {
        return ce_hash_failed;
    }
    ctx->partial_len = 0;
    in += fill;
    len -= fill;
    const uint32_t keep = len % ce_block == 0 ? ce_block : len % ce_block;
    if (transfer_blocks(ctx, in, len - keep) != ce_hash_ok) {
        return ce_hash_failed;
    }
    sec_copy_bytes(ctx->partial, in + (len - keep), keep);
    ctx->partial_len = keep;
    return ce_hash_ok;
}

uint32_t ce_hash_final(ce_hash_handle** handle, ce_digest_desc* digest) {
    ce_hash_ctx* ctx = ctx_of(handle);
    if (ctx == nullptr || !digest_ok(ctx, digest) || ctx->partial_len > ce_block) {
        return ce_hash_bad_arg;
    }
    sec_clear_bytes(ctx->partial + ctx->partial_len, ce_block - ctx->partial_len);
    if (transfer(ctx, ctx->partial, ctx->partial_len, true) != ce_hash_ok) {
        return ce_hash_failed;
    }
    ctx->partial_len = 0;
    return copy_digest(ctx, digest);
}

uint32_t ce_hash_all(ce_hash_handle** handle, const ce_data_desc* data, uint32_t count,
                     ce_digest_desc* digest) {
    ce_hash_ctx* ctx = ctx_of(handle);
    if (ctx == nullptr || data == nullptr || count != 1 || (data->data == nullptr && data->len) ||
        !digest_ok(ctx, digest)) {
        return ce_hash_bad_arg;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data->data);
    uint32_t len = data->len;
    while (len > ce_max_chunk) {
        if (transfer(ctx, in, ce_max_chunk, false) != ce_hash_ok) {
            return ce_hash_failed;
        }
        in += ce_max_chunk;
        len -= ce_max_chunk;
    }
    if (transfer(ctx, in, len, true) != ce_hash_ok) {
        return ce_hash_failed;
    }
    return copy_digest(ctx, digest);
}
