// Image and table authentication: locates the pieces of a signed hash table from its header and
// has the secure-boot library authenticate it; plus the boot authenticator's image records.
#pragma once

#include <cstdint>

#include "programmer/platform/boot_hooks.h"
#include "programmer/security/secboot.h"

constexpr uint32_t hash_header_magic = 0x73d71034;
constexpr uint32_t hash_header_long = 80;
constexpr uint32_t hash_header_short = 40;
constexpr uint32_t hash_table_sw_type = 3;
constexpr uint32_t hash_table_max_code = 8192;
constexpr uint32_t hash_table_digest = 32;

constexpr uint32_t boot_auth_smem_item = 80;
constexpr uint32_t boot_auth_smem_size = 1024;
constexpr uint32_t boot_auth_record_size = 48;

// 1 when the buffer is authentic or authentication is disabled, else 0. On success `code`
// points at the digest table inside the buffer and `code_len` holds its length.
uint32_t boot_auth_hash_segment(const uint8_t* buffer, uint32_t unused, uint32_t len_lo,
                                uint32_t len_hi, const uint8_t** code, uint64_t* code_len);

// Works on the image information that boot_auth_hash_segment filled; 1 or 0.
uint32_t AuthenticateImage();

// The secure-boot tables authentication goes through: the boot ROM's on a real boot, the
// programmer's own once start-up has filled them; null before.
extern const secboot_ftbl* pbl_secboot_ftbl_ptr;
extern const secboot_hw_ftbl* pbl_secboot_hw_ftbl_ptr;

// Shared memory as the authenticator needs it: an allocation of item `id`, or null when shared
// memory is not up. Start-up installs it once shared memory exists; until then the table stays
// in the boot context's own area.
using boot_auth_smem_alloc_fn = void* (*)(uint32_t id, uint32_t size);
void boot_auth_set_smem(boot_auth_smem_alloc_fn fn);

// What the last boot_auth_hash_segment call located (for tests and the log).
const secboot_image_info* boot_auth_image_info();
