// Fuse rows the secure-boot library reads, and the fuse-read status register.
#pragma once

#include <cstdint>

namespace fuse_regs {

// Per-image-code row: 0xa6030 + 4 x code.
constexpr uint32_t row_base = 0xa6030;
constexpr uint32_t row(uint32_t code) {
    return row_base + 4 * code;
}
constexpr uint32_t row_root_index_mask = 0xF;  // entry of the built-in root-hash table
constexpr uint32_t row_root_in_fuses = 1u << 4;
constexpr uint32_t row_auth_enabled = 1u << 5;
constexpr uint32_t row_serial_binding = 1u << 6;
constexpr uint32_t row_oem_id_in_fuses = 1u << 8;

constexpr uint32_t auth_fallback = 0xa602c;  // bit 8: authentication for codes 2 and 3
constexpr uint32_t auth_fallback_bit = 1u << 8;
constexpr uint32_t hw_id = 0xa607c;  // bits 0-27
constexpr uint32_t hw_id_mask = 0x0fffffff;
constexpr uint32_t oem_id = 0xa6080;
constexpr uint32_t serial = 0xa4128;

// Root-of-trust hash: four rows of 7 bytes, then 4 bytes.
constexpr uint32_t root_hash_row(uint32_t i) {
    return 0xa41e0 + 8 * i;
}
constexpr uint32_t root_hash_rows = 4;
constexpr uint32_t root_hash_row_bytes = 7;
constexpr uint32_t root_hash_tail = 0xa4200;

constexpr uint32_t root_count = 0xa4150;  // bits 18-21: number of roots minus one
constexpr uint32_t root_count_shift = 18;
constexpr uint32_t root_count_mask = 0xF;
constexpr uint32_t root_select = 0xa4144;  // bits 24-31: index, complement in the high nibble
constexpr uint32_t root_select_shift = 24;

constexpr uint32_t read_status = 0xa2090;  // bit 0: a fuse read failed
constexpr uint32_t read_status_error = 1u << 0;
constexpr uint32_t read_status_keep = 0x3ffe;

}  // namespace fuse_regs
