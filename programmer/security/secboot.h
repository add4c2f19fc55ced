// Secure-boot library: authenticates a signed image against the root of trust in the fuses,
// through two function tables of the boot ROM's shape.
#pragma once

#include <cstdint>

#include "programmer/security/attest_fields.h"
#include "programmer/security/ce_hash.h"

constexpr uint32_t secboot_magic = 0x50425342;  // "BSBP"
constexpr uint32_t secboot_version = 0x00500100;
constexpr uint32_t secboot_max_chain = 0xd800;
constexpr uint32_t secboot_max_signature = 512;
constexpr uint32_t secboot_builtin_roots = 12;
constexpr uint32_t secboot_max_code = 0x10;  // image codes with a fuse row

enum : uint32_t {
    E_SECBOOT_SUCCESS = 0,
    E_SECBOOT_NULL_CONTEXT = 1,
    E_SECBOOT_INVALID_PARAM = 2,
    E_SECBOOT_BAD_KEY = 3,  // also: unsupported algorithm in a query, see secboot_hw_*
    E_SECBOOT_UNSUPPORTED_ALG = 4,
    E_SECBOOT_MATH = 5,
    E_SECBOOT_HASH = 6,
    E_SECBOOT_FUSES = 7,
    E_SECBOOT_CHAIN_PARSE = 8,
    E_SECBOOT_CHAIN_CHECK = 9,
    E_SECBOOT_CERT_SIGNATURE = 10,
    E_SECBOOT_ROOT_MISMATCH = 11,
    E_SECBOOT_IMAGE_SIGNATURE = 12,
    E_SECBOOT_SW_TYPE = 13,
    E_SECBOOT_SW_VERSION = 14,
    E_SECBOOT_HW_ID = 15,
    E_SECBOOT_DEBUG = 16,
    E_SECBOOT_BAD_HASH_TABLE = 17,
    E_SECBOOT_DEINIT_NULL = 18,
    E_SECBOOT_CRASH_DUMP = 20,
};

// The seven hash operations, in table order.
struct secboot_hash_ops {
    uint32_t (*engine_init)();
    uint32_t (*engine_deinit)();
    uint32_t (*ctx_new)(ce_hash_handle** handle, uint32_t type);
    uint32_t (*ctx_free)(ce_hash_handle** handle);
    uint32_t (*update)(ce_hash_handle** handle, const ce_data_desc* data, uint32_t count);
    uint32_t (*final)(ce_hash_handle** handle, ce_digest_desc* digest);
    uint32_t (*hash_all)(ce_hash_handle** handle, const ce_data_desc* data, uint32_t count,
                         ce_digest_desc* digest);
};

struct secboot_fuse_info {
    uint8_t root_hash[32];
    uint64_t hw_id;  // low word OEM identity, high word the chip's hardware identifier
    uint32_t serial_binding;
    uint32_t serial;
    uint8_t root_hash_only;
    uint32_t several_roots;
    uint32_t selected_root;
    uint32_t root_count;
};
static_assert(sizeof(secboot_fuse_info) == 64);

struct secboot_error_record {
    uint32_t location;
    uint32_t code;
    uint32_t value1;
    uint32_t value2;
};

struct secboot_handle_fields {
    uint32_t magic;
    secboot_hash_ops hash;
    uint32_t version;
    secboot_error_record error;
    secboot_fuse_info fuse_override;
    uint8_t override_set;
};

struct secboot_handle : secboot_handle_fields {
    uint8_t reserved[512 - sizeof(secboot_handle_fields)];
};
static_assert(sizeof(secboot_handle) == 512);

struct secboot_image_info {
    const uint8_t* header;
    uint32_t header_len;
    const uint8_t* code;
    uint32_t code_len;
    const uint8_t* chain;
    uint32_t chain_len;
    const uint8_t* signature;
    uint32_t signature_len;
    uint32_t sw_type;
    uint32_t sw_version;
};

struct secboot_verified_info {
    uint32_t version;
    uint64_t sw_id;
    uint64_t hw_id;
    uint32_t debug;
    struct {
        uint64_t code;  // the code's address, high word 0
        uint32_t code_len;
        uint32_t digest_len;
        uint8_t digest[32];
    } image_hash;
    uint32_t crash_dump;
};
static_assert(sizeof(secboot_verified_info) == 88);

struct secboot_ftbl {
    uint32_t (*secboot_init)(const secboot_hash_ops* ops, secboot_handle* ctx);
    uint32_t (*secboot_deinit)(secboot_handle* ctx);
    uint32_t (*secboot_authenticate)(secboot_handle* ctx, uint32_t code,
                                     const secboot_image_info* info, secboot_verified_info* out);
    uint32_t (*secboot_set_params)(secboot_handle* ctx, secboot_fuse_info fuses);
};

struct secboot_root_selection {
    uint32_t index;
    uint32_t enabled;
    uint32_t count;
};

struct secboot_hw_ftbl {
    uint32_t (*secboot_hw_is_auth_enabled)(uint32_t code, uint32_t* enabled);
    uint32_t (*secboot_hw_get_root_hash)(uint32_t code, uint8_t* hash32);
    uint32_t (*secboot_hw_get_hw_id)(uint32_t code, uint64_t* hw_id);
    uint32_t (*secboot_hw_get_serial_binding)(uint32_t code, uint32_t* bound);
    uint32_t (*secboot_hw_get_serial)(uint32_t code, uint32_t* serial);
    uint32_t (*secboot_hw_get_root_selection)(uint32_t code, secboot_root_selection* sel);
};

// What a boot ROM would carry built in; here a setting (the fuse file on the emulated chip),
// empty unless set, so nothing trusted is built into the program.
struct secboot_builtin_data {
    uint32_t root_hash_count;  // entries of root_hashes that are set
    uint8_t root_hashes[secboot_builtin_roots][32];
    uint8_t known_ca_set;  // the two hashes below mark a known certificate authority
    uint8_t known_ca_root_set_hash[32];
    uint8_t known_ca_cert_hash[20];
};

void secboot_set_builtin_data(const secboot_builtin_data* data);  // null: empty again
const secboot_builtin_data* secboot_builtin();

uint32_t secboot_init(const secboot_hash_ops* ops, secboot_handle* ctx);
uint32_t secboot_deinit(secboot_handle* ctx);
uint32_t secboot_authenticate(secboot_handle* ctx, uint32_t code, const secboot_image_info* info,
                              secboot_verified_info* out);
uint32_t secboot_set_params(secboot_handle* ctx, secboot_fuse_info fuses);

uint32_t secboot_hw_is_auth_enabled(uint32_t code, uint32_t* enabled);
uint32_t secboot_hw_get_root_hash(uint32_t code, uint8_t* hash32);
uint32_t secboot_hw_get_hw_id(uint32_t code, uint64_t* hw_id);
uint32_t secboot_hw_get_serial_binding(uint32_t code, uint32_t* bound);
uint32_t secboot_hw_get_serial(uint32_t code, uint32_t* serial);
uint32_t secboot_hw_get_root_selection(uint32_t code, secboot_root_selection* sel);
// Forgets the cached root-selection fuse byte (a fresh boot).
void secboot_hw_reset();

// Through the context's hash operations: region 1 then region 2 (when given), 20 or 32 bytes
// into `out`. 0; 2 for a null or empty first region; 6 when any operation fails.
uint32_t secboot_hash(secboot_handle* ctx, uint32_t type, const void* r1, uint32_t l1,
                      const void* r2, uint32_t l2, uint8_t out[32]);
void secboot_record_error(secboot_handle* ctx, uint32_t location, uint32_t code, uint32_t v1,
                          uint32_t v2);

// The programmer's own tables, which start-up fills with this library.
extern secboot_ftbl prog_secboot_ftbl;
extern secboot_hw_ftbl prog_secboot_hw_ftbl;
