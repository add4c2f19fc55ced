// Crypto engine registers (hash path) and the memory its transfers use.
#pragma once

#include <cstdint>

namespace ce_regs {

constexpr uint32_t base = 0x73a000;
constexpr uint32_t size = 0x1000;

constexpr uint32_t data_in = base + 0x010;  // word-fed input; the BAM path is used instead
constexpr uint32_t status = base + 0x100;
constexpr uint32_t seg_size = base + 0x110;
constexpr uint32_t go = base + 0x120;
constexpr uint32_t cipher_seg_cfg = base + 0x200;
constexpr uint32_t hash_seg_cfg = base + 0x300;
constexpr uint32_t hash_seg_size = base + 0x304;
constexpr uint32_t hash_seg_start = base + 0x308;
constexpr uint32_t hash_state0 = base + 0x310;  // 8 words
constexpr uint32_t hash_count_lo = base + 0x390;
constexpr uint32_t hash_count_hi = base + 0x394;
constexpr uint32_t config = base + 0x400;

constexpr uint32_t status_error_lo = 1u << 0;
constexpr uint32_t status_done = 1u << 1;
constexpr uint32_t status_din_ready = 1u << 2;
constexpr uint32_t status_dout_ready = 1u << 3;
constexpr uint32_t status_cfg_taken = 0x3c00;
constexpr uint32_t status_error_hi = 1u << 31;
constexpr uint32_t status_errors = status_error_lo | status_error_hi;

constexpr uint32_t hash_cfg_sha1 = 0x001;
constexpr uint32_t hash_cfg_sha256 = 0x201;
constexpr uint32_t hash_cfg_last = 0x10000;

constexpr uint32_t config_initial = 0x22e;
constexpr uint32_t config_keep_mask = 0x1ffff;
constexpr uint32_t config_set = 0xe0000;

// Engine data moves through the BAM pipes: data to the engine on pipe 2, from it on pipe 3.
constexpr uint32_t pipe_in = 2;
constexpr uint32_t pipe_out = 3;

}  // namespace ce_regs
