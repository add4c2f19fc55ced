#include "programmer/sim/models/crypto_engine.h"

#include <memory>

#include "programmer/security/bam_regs.h"
#include "programmer/security/sha256.h"
#include "programmer/sim/chip.h"
#include "programmer/sim/events.h"

namespace sim {

namespace {

uint32_t rotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}
uint32_t bswap(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void sha1_block(uint32_t h[5], const uint8_t* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = be32(p + 4 * i);
    }
    for (int i = 16; i < 80; ++i) {
        w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

// The SHA-256 rounds are the security library's own; only SHA-1 lives here alone.
void hash_blocks(bool sha1, uint32_t h[8], const uint8_t* p, uint32_t blocks) {
    if (!sha1) {
        sha256_compress(h, p, blocks);
        return;
    }
    for (uint32_t b = 0; b < blocks; ++b) {
        sha1_block(h, p + 64 * b);
    }
}

}  // namespace

void crypto_engine_model::reset() {
    *this = crypto_engine_model{};
}

uint32_t crypto_engine_model::read32(uint32_t offset) {
    const uint32_t addr = ce_regs::base + offset;
    if (addr >= ce_regs::hash_state0 && addr < ce_regs::hash_state0 + 32) {
        return state_[(addr - ce_regs::hash_state0) / 4];
    }
    switch (addr) {
        case ce_regs::status:
            return status_;
        case ce_regs::seg_size:
            return seg_size_;
        case ce_regs::cipher_seg_cfg:
            return cipher_cfg_;
        case ce_regs::hash_seg_cfg:
            return hash_cfg_;
        case ce_regs::hash_seg_size:
            return hash_size_;
        case ce_regs::hash_seg_start:
            return hash_start_;
        case ce_regs::hash_count_lo:
            return count_[0];
        case ce_regs::hash_count_hi:
            return count_[1];
        case ce_regs::config:
            return config_;
        case ce_regs::go:
            return 0;
        default:
            throw bus_fault(addr, false, "crypto engine: no such register");
    }
}

void crypto_engine_model::write32(uint32_t offset, uint32_t value) {
    const uint32_t addr = ce_regs::base + offset;
    if (addr >= ce_regs::hash_state0 && addr < ce_regs::hash_state0 + 32) {
        state_[(addr - ce_regs::hash_state0) / 4] = value;
        return;
    }
    switch (addr) {
        case ce_regs::seg_size:
            seg_size_ = value;
            break;
        case ce_regs::cipher_seg_cfg:
            cipher_cfg_ = value;
            break;
        case ce_regs::hash_seg_cfg:
            hash_cfg_ = value;
            break;
        case ce_regs::hash_seg_size:
            hash_size_ = value;
            break;
        case ce_regs::hash_seg_start:
            hash_start_ = value;
            break;
        case ce_regs::hash_count_lo:
            count_[0] = value;
            break;
        case ce_regs::hash_count_hi:
            count_[1] = value;
            break;
        case ce_regs::config:
            config_ = value;
            break;
        case ce_regs::go:
            if ((value & 1) == 0) {
                break;
            }
            data_.clear();
            status_ = ce_regs::status_din_ready;
            // An engine that was never configured, or a segment the hash cannot cover, is an error.
            if ((config_ & ce_regs::config_set) != ce_regs::config_set || seg_size_ < hash_size_ ||
                seg_size_ % 64 != 0 ||
                ((hash_cfg_ & 0xFFFF) != ce_regs::hash_cfg_sha1 &&
                 (hash_cfg_ & 0xFFFF) != ce_regs::hash_cfg_sha256)) {
                status_ |= ce_regs::status_error_lo;
                break;
            }
            armed_ = true;
            armed_cfg_ = hash_cfg_;
            status_ |= ce_regs::status_cfg_taken;
            if (seg_size_ == 0) {
                finish();
            }
            break;
        case ce_regs::status:
        case ce_regs::data_in:
            break;
        default:
            throw bus_fault(addr, true, "crypto engine: no such register");
    }
}

bool crypto_engine_model::bam_data(uint32_t pipe, const uint8_t* data, uint32_t len) {
    if (pipe != ce_regs::pipe_in || !armed_ || data_.size() + len > seg_size_) {
        return false;
    }
    data_.insert(data_.end(), data, data + len);
    if (data_.size() == seg_size_) {
        finish();
    }
    return true;
}

void crypto_engine_model::finish() {
    armed_ = false;
    if (ops_.size() >= kLogEntries) {
        ops_.erase(ops_.begin(), ops_.begin() + kLogEntries / 2);
    }
    ops_.push_back({armed_cfg_, hash_size_});
    if (fail_bits_ != 0) {
        status_ |= fail_bits_;
        fail_bits_ = 0;
        return;
    }
    if (stall_) {
        stall_ = false;
        return;
    }
    const bool sha1 = (armed_cfg_ & 0xFFFF) == ce_regs::hash_cfg_sha1;
    const bool last = (armed_cfg_ & ce_regs::hash_cfg_last) != 0;
    const uint32_t words = sha1 ? 5 : 8;
    uint32_t h[8];
    for (uint32_t i = 0; i < words; ++i) {
        h[i] = bswap(state_[i]);
    }
    const uint8_t* p = data_.data();
    const uint32_t n = hash_size_;
    if (!last && n % 64 != 0) {
        status_ |= ce_regs::status_error_lo;
        return;
    }
    const uint32_t full = n / 64;
    hash_blocks(sha1, h, p, full);
    uint64_t total = (uint64_t{count_[1]} << 32 | count_[0]) + n;
    if (last) {
        uint8_t tail[128] = {};
        const uint32_t rest = n - 64 * full;
        for (uint32_t i = 0; i < rest; ++i) {
            tail[i] = p[64 * full + i];
        }
        tail[rest] = 0x80;
        const uint32_t blocks = rest + 9 > 64 ? 2 : 1;
        const uint64_t bits = total * 8;
        for (int i = 0; i < 8; ++i) {
            tail[64 * blocks - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
        }
        hash_blocks(sha1, h, tail, blocks);
    }
    for (uint32_t i = 0; i < words; ++i) {
        state_[i] = bswap(h[i]);
    }
    count_[0] = static_cast<uint32_t>(total);
    count_[1] = static_cast<uint32_t>(total >> 32);
    status_ |= ce_regs::status_done;
}

crypto_blocks add_crypto_blocks(chip& c) {
    auto& engine = c.add(ce_regs::base, ce_regs::size, std::make_unique<crypto_engine_model>());
    auto& bam = c.add(bam_regs::crypto_base, bam_regs::size, std::make_unique<bam_model>(c.bus()));
    bam.connect(ce_regs::pipe_in, &engine);
    return {&engine, &bam};
}

}  // namespace sim
