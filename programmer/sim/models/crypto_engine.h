// Model of the crypto engine's hash path: SHA-1 and SHA-256 over the bytes that BAM pipe 2
// delivers, continuing from the state and byte count loaded into its registers. Fault
// injection: an engine error on the next operation, or an operation that never completes.
#pragma once

#include <cstdint>
#include <vector>

#include "programmer/security/ce_regs.h"
#include "programmer/sim/bus.h"
#include "programmer/sim/models/bam.h"

namespace sim {

class crypto_engine_model : public device, public bam_peer {
  public:
    struct operation {
        uint32_t hash_cfg;  // as written: algorithm plus the last-block bit
        uint32_t length;    // hash segment size
    };

    const char* name() const override { return "crypto engine"; }
    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;
    void reset() override;
    bool bam_data(uint32_t pipe, const uint8_t* data, uint32_t len) override;

    // Fault injection.
    void fail_next(uint32_t error_bits = ce_regs::status_error_hi) { fail_bits_ = error_bits; }
    void stall_next() { stall_ = true; }

    // The recent operations, for tests: the device runs for ever, so the log is bounded (the
    // older half goes when it is full).
    static constexpr size_t kLogEntries = 64;
    const std::vector<operation>& operations() const { return ops_; }
    void clear_log() { ops_.clear(); }

  private:
    void finish();

    uint32_t status_ = ce_regs::status_din_ready;
    uint32_t seg_size_ = 0;
    uint32_t cipher_cfg_ = 0;
    uint32_t hash_cfg_ = 0;
    uint32_t hash_size_ = 0;
    uint32_t hash_start_ = 0;
    uint32_t state_[8] = {};
    uint32_t count_[2] = {};
    uint32_t config_ = 0;
    bool armed_ = false;
    uint32_t armed_cfg_ = 0;
    std::vector<uint8_t> data_;
    uint32_t fail_bits_ = 0;
    bool stall_ = false;
    std::vector<operation> ops_;
};

// Adds the crypto engine and its BAM to a chip, pipe 2 wired to the engine.
class chip;
struct crypto_blocks {
    crypto_engine_model* engine;
    bam_model* bam;
};
crypto_blocks add_crypto_blocks(chip& c);

}  // namespace sim
