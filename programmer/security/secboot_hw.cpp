// The hardware table: answers from the fuse rows.
#include "programmer/hw/reg.h"
#include "programmer/security/bytes_equal.h"
#include "programmer/security/fuse_regs.h"
#include "programmer/security/secboot.h"

namespace {

struct root_select_cache {
    uint8_t read;
    uint8_t value;
};
root_select_cache select_cache;

bool code_ok(uint32_t code) {
    return code != 0 && code <= secboot_max_code;
}

uint32_t row(uint32_t code) {
    return hw::read32(fuse_regs::row(code));
}

// Reads and clears the fuse-read error flag.
bool fuse_read_failed() {
    uint32_t v = hw::read32(fuse_regs::read_status);
    if ((v & fuse_regs::read_status_error) == 0) {
        return false;
    }
    hw::write32(fuse_regs::read_status, v & fuse_regs::read_status_keep);
    return true;
}

}  // namespace

void secboot_hw_reset() {
    select_cache = {};
}

uint32_t secboot_hw_is_auth_enabled(uint32_t code, uint32_t* enabled) {
    if (!code_ok(code) || enabled == nullptr) {
        return E_SECBOOT_INVALID_PARAM;
    }
    uint32_t on = (row(code) & fuse_regs::row_auth_enabled) != 0;
    if (!on && (code == 2 || code == 3)) {
        on = (hw::read32(fuse_regs::auth_fallback) & fuse_regs::auth_fallback_bit) != 0;
    }
    *enabled = on;
    return E_SECBOOT_SUCCESS;
}

uint32_t secboot_hw_get_root_hash(uint32_t code, uint8_t* hash32) {
    if (!code_ok(code) || hash32 == nullptr) {
        return E_SECBOOT_INVALID_PARAM;
    }
    const uint32_t r = row(code);
    if (r & fuse_regs::row_root_in_fuses) {
        uint32_t out = 0;
        for (uint32_t i = 0; i < fuse_regs::root_hash_rows; ++i) {
            const uint32_t lo = hw::read32(fuse_regs::root_hash_row(i));
            const uint32_t hi = hw::read32(fuse_regs::root_hash_row(i) + 4);
            const uint64_t v = (uint64_t{hi} << 32) | lo;
            for (uint32_t b = 0; b < fuse_regs::root_hash_row_bytes; ++b) {
                hash32[out++] = static_cast<uint8_t>(v >> (8 * b));
            }
        }
        const uint32_t tail = hw::read32(fuse_regs::root_hash_tail);
        for (uint32_t b = 0; b < 4; ++b) {
            hash32[out++] = static_cast<uint8_t>(tail >> (8 * b));
        }
    } else {
        const uint32_t index = r & fuse_regs::row_root_index_mask;
        const secboot_builtin_data* builtin = secboot_builtin();
        if (index >= secboot_builtin_roots || index >= builtin->root_hash_count) {
            return E_SECBOOT_BAD_KEY;
        }
        for (uint32_t b = 0; b < 32; ++b) {
            hash32[b] = builtin->root_hashes[index][b];
        }
    }
    return fuse_read_failed() ? 4u : uint32_t{E_SECBOOT_SUCCESS};
}

uint32_t secboot_hw_get_hw_id(uint32_t code, uint64_t* hw_id) {
    if (!code_ok(code) || hw_id == nullptr) {
        return E_SECBOOT_INVALID_PARAM;
    }
    const uint32_t r = row(code);
    const uint32_t high = hw::read32(fuse_regs::hw_id) & fuse_regs::hw_id_mask;
    uint32_t low;
    if ((r & fuse_regs::row_oem_id_in_fuses) == 0) {
        low = 0x00010000;
    } else {
        uint8_t root[32];
        const secboot_builtin_data* builtin = secboot_builtin();
        const bool first_builtin = builtin->root_hash_count > 0 &&
                                   secboot_hw_get_root_hash(code, root) == E_SECBOOT_SUCCESS &&
                                   sec_bytes_equal(root, builtin->root_hashes[0], 32);
        if (first_builtin) {
            low = hw::read32(fuse_regs::oem_id);
        } else if (r & fuse_regs::row_serial_binding) {
            low = hw::read32(fuse_regs::serial);
        } else {
            low = hw::read32(fuse_regs::oem_id);
        }
    }
    *hw_id = (uint64_t{high} << 32) | low;
    return E_SECBOOT_SUCCESS;
}

uint32_t secboot_hw_get_serial_binding(uint32_t code, uint32_t* bound) {
    if (!code_ok(code) || bound == nullptr) {
        return E_SECBOOT_INVALID_PARAM;
    }
    *bound = (row(code) & fuse_regs::row_serial_binding) != 0;
    return E_SECBOOT_SUCCESS;
}

uint32_t secboot_hw_get_serial(uint32_t code, uint32_t* serial) {
    if (!code_ok(code) || serial == nullptr) {
        return E_SECBOOT_INVALID_PARAM;
    }
    *serial = hw::read32(fuse_regs::serial);
    return E_SECBOOT_SUCCESS;
}

uint32_t secboot_hw_get_root_selection(uint32_t code, secboot_root_selection* sel) {
    if (!code_ok(code) || sel == nullptr) {
        return E_SECBOOT_INVALID_PARAM;
    }
    *sel = {0, 0, 0};
    const uint32_t field = (hw::read32(fuse_regs::root_count) >> fuse_regs::root_count_shift) &
                           fuse_regs::root_count_mask;
    if ((row(code) & fuse_regs::row_root_in_fuses) == 0 || field == 0) {
        return E_SECBOOT_SUCCESS;
    }
    if (!select_cache.read) {
        select_cache.value = static_cast<uint8_t>(hw::read32(fuse_regs::root_select) >>
                                                  fuse_regs::root_select_shift);
        select_cache.read = 1;
    }
    const uint32_t count = field + 1;
    const uint8_t b = select_cache.value;
    if (b == 0xF0 || b == 0) {
        return E_SECBOOT_SUCCESS;
    }
    const uint32_t index = b & 0xF;
    if ((b >> 4) != (~index & 0xF) || index >= count) {
        return E_SECBOOT_BAD_KEY;
    }
    *sel = {index, 1, count};
    return E_SECBOOT_SUCCESS;
}
