// An emulated chip with what the security code reaches: memory, the fuse block with its read
// status, and the crypto engine behind its BAM.
#pragma once

#include <memory>
#include <string>

#include "programmer/security/boot_auth.h"
#include "programmer/security/fuse_regs.h"
#include "programmer/security/testing/test_support.h"
#include "programmer/sim/chip.h"
#include "programmer/sim/fuse_file.h"
#include "programmer/sim/memory_map.h"
#include "programmer/sim/models/crypto_engine.h"
#include "programmer/sim/models/fuses.h"

namespace sectest {

struct sec_chip {
    sim::chip chip;
    sim::fuses* fuses;
    sim::crypto_blocks crypto;

    sec_chip() {
        sim::add_board_memory(chip);
        fuses = &chip.add(sim::fuses::base, sim::fuses::size, std::make_unique<sim::fuses>());
        sim::add_fuse_read_status(*fuses);
        crypto = sim::add_crypto_blocks(chip);
        secboot_set_builtin_data(nullptr);
        boot_secboot_ftbl_init();
        log_lines().clear();
    }
    ~sec_chip() { secboot_set_builtin_data(nullptr); }

    // Loads one of the authority's fuse profiles (rows and built-in values).
    void profile(const std::string& name) {
        std::string error;
        if (!sim::load_fuse_file(authority("fuses/" + name + ".txt"), *fuses, &error)) {
            throw std::runtime_error(error);
        }
    }
};

}  // namespace sectest
