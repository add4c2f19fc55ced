#include "programmer/security/boot_auth.h"

#include "programmer/platform/boot_error.h"

const secboot_ftbl* pbl_secboot_ftbl_ptr = nullptr;
const secboot_hw_ftbl* pbl_secboot_hw_ftbl_ptr = nullptr;

namespace {

constexpr const char* auth_file = "boot_authenticator";
constexpr uint32_t err_null = 0x01000001;
constexpr uint32_t err_table_full = 0x01000024;

secboot_image_info image_info;
uint64_t image_len;  // of the buffer image_info points into

boot_auth_smem_alloc_fn smem_alloc_fn = nullptr;

uint32_t word(const uint8_t* p, uint32_t index) {
    const uint8_t* w = p + 4 * index;
    return uint32_t{w[0]} | (uint32_t{w[1]} << 8) | (uint32_t{w[2]} << 16) | (uint32_t{w[3]} << 24);
}

// A piece at code + offset of `size` bytes lies inside the buffer (64-bit arithmetic).
bool inside(uint64_t code_base, uint64_t offset, uint64_t size) {
    return code_base + offset + size <= image_len;
}

}  // namespace

const secboot_image_info* boot_auth_image_info() {
    return &image_info;
}

void boot_auth_set_smem(boot_auth_smem_alloc_fn fn) {
    smem_alloc_fn = fn;
}

uint32_t boot_auth_hash_segment(const uint8_t* buffer, uint32_t /*unused*/, uint32_t len_lo,
                                uint32_t len_hi, const uint8_t** code, uint64_t* code_len) {
    if ((len_hi == 0 && len_lo < hash_header_long) || code == nullptr || buffer == nullptr) {
        prog_log(
            "ERROR: length < sizeof(eighty_byte_header_type) || hash_position_address == NULL");
        return 0;
    }
    image_info = secboot_image_info{};
    image_info.sw_type = hash_table_sw_type;
    image_info.sw_version = 0;
    image_info.header = buffer;
    image_len = (uint64_t{len_hi} << 32) | len_lo;

    uint32_t base, size, sig, sig_size, chain, chain_size;
    if (word(buffer, 1) == hash_header_magic) {
        image_info.header_len = hash_header_long;
        base = word(buffer, 5);
        size = word(buffer, 8);
        sig = word(buffer, 9);
        sig_size = word(buffer, 10);
        chain = word(buffer, 11);
        chain_size = word(buffer, 12);
    } else {
        image_info.header_len = hash_header_short;
        base = word(buffer, 2);
        size = word(buffer, 5);
        sig = word(buffer, 6);
        sig_size = word(buffer, 7);
        chain = word(buffer, 8);
        chain_size = word(buffer, 9);
    }
    // The code is read whether or not authentication is on, so it must lie in the packet and
    // be a digest list that the table can hold.
    if (!inside(base, 0, size) || size % hash_table_digest != 0 || size > hash_table_max_code) {
        prog_log("ERROR: hash segment header does not fit the packet");
        return 0;
    }
    image_info.code = buffer + base;
    image_info.code_len = size;
    // Pointers to the signature and chain are formed only once AuthenticateImage has checked
    // that they lie in the packet; until then they are offsets.
    image_info.signature_len = sig_size;
    image_info.chain_len = chain_size;
    image_info.signature = reinterpret_cast<const uint8_t*>(uintptr_t{sig});
    image_info.chain = reinterpret_cast<const uint8_t*>(uintptr_t{chain});

    prog_log("Calling AuthenticateImage");
    uint32_t r = AuthenticateImage();
    prog_log("Back from AuthenticateImage, retval=0x%X", static_cast<unsigned>(r));
    if (r != 1) {
        return r;
    }
    *code = image_info.code;
    if (code_len != nullptr) {
        *code_len = image_info.code_len;
    }
    return 1;
}

uint32_t AuthenticateImage() {
    if (pbl_secboot_hw_ftbl_ptr == nullptr || pbl_secboot_ftbl_ptr == nullptr) {
        prog_log(
            "AuthenticateImage() Returning FALSE, pbl_secboot_hw_ftbl_ptr == NULL || "
            "pbl_secboot_ftbl_ptr == NULL.");
        return 0;
    }
    uint32_t enabled = 1;
    if (pbl_secboot_hw_ftbl_ptr->secboot_hw_is_auth_enabled(1, &enabled) == 0 && enabled == 0) {
        prog_log("AuthenticateImage() Authentication is NOT enabled, returning TRUE");
        return 1;
    }
    const uint64_t code_base = static_cast<uint64_t>(image_info.code - image_info.header);
    const uint64_t sig_off = reinterpret_cast<uintptr_t>(image_info.signature);
    const uint64_t chain_off = reinterpret_cast<uintptr_t>(image_info.chain);
    if (image_info.header == nullptr || !inside(code_base, sig_off, image_info.signature_len) ||
        !inside(code_base, chain_off, image_info.chain_len)) {
        prog_log(
            "AuthenticateImage() Returning FALSE, secboot_authenticate() returned 0x%X (not "
            "E_SECBOOT_SUCCESS=0x%X)",
            static_cast<unsigned>(E_SECBOOT_INVALID_PARAM), 0u);
        return 0;
    }
    secboot_image_info info = image_info;
    info.signature = image_info.code + sig_off;
    info.chain = image_info.code + chain_off;

    secboot_verified_info verified{};
    secboot_handle handle;
    if (pbl_secboot_ftbl_ptr->secboot_init(nullptr, &handle) != 0) {
        prog_log(
            "AuthenticateImage() Returning FALSE, "
            "pbl_secboot_ftbl_ptr->secboot_init(NULL, &secboot_handle) FAILED");
        return 0;
    }
    prog_log(
        "Calling pbl_secboot_ftbl_ptr->secboot_authenticate with image_info.signature_len = "
        "0x%X",
        static_cast<unsigned>(info.signature_len));
    prog_log("Calling pbl_secboot_ftbl_ptr->secboot_authenticate with image_info.sw_type = 0x%X",
             static_cast<unsigned>(info.sw_type));
    prog_log(
        "Calling pbl_secboot_ftbl_ptr->secboot_authenticate with image_info.sw_version = "
        "0x%X",
        static_cast<unsigned>(info.sw_version));
    uint32_t r = pbl_secboot_ftbl_ptr->secboot_authenticate(&handle, 1, &info, &verified);
    pbl_secboot_ftbl_ptr->secboot_deinit(&handle);
    if (r != 0) {
        prog_log(
            "AuthenticateImage() Returning FALSE, secboot_authenticate() returned 0x%X (not "
            "E_SECBOOT_SUCCESS=0x%X)",
            static_cast<unsigned>(r), 0u);
        return 0;
    }
    return 1;
}

void boot_auth_record_image(boot_auth_ctx* ctx, const boot_image_desc* image) {
    uint32_t enabled = 0;
    if (prog_secboot_hw_ftbl.secboot_hw_is_auth_enabled == nullptr ||
        prog_secboot_hw_ftbl.secboot_hw_is_auth_enabled(1, &enabled) != 0 || enabled != 1) {
        return;
    }
    if (ctx == nullptr || image == nullptr || ctx->write_pos == nullptr ||
        ctx->auth_table == nullptr) {
        boot_raise(auth_file, __LINE__, err_null);
    }
    if (smem_alloc_fn != nullptr) {
        // The same item comes back on every call, so the move happens once.
        auto* item = static_cast<uint8_t*>(smem_alloc_fn(boot_auth_smem_item, boot_auth_smem_size));
        if (item == nullptr) {
            boot_raise(auth_file, __LINE__, err_null);
        }
        if (item != ctx->auth_table) {
            if (ctx->write_pos < ctx->auth_table ||
                ctx->write_pos > ctx->auth_table + ctx->auth_table_size ||
                ctx->auth_table_size > boot_auth_smem_size) {
                boot_raise(auth_file, __LINE__, err_table_full);
            }
            const uint32_t used = static_cast<uint32_t>(ctx->write_pos - ctx->auth_table);
            for (uint32_t i = 0; i < used; ++i) {
                item[i] = ctx->auth_table[i];
            }
            ctx->auth_table = item;
            ctx->write_pos = item + used;
            ctx->auth_table_size = boot_auth_smem_size;
        }
    }
    uint8_t* start = ctx->auth_table;
    uint8_t* end = start + ctx->auth_table_size;
    if (ctx->write_pos < start + 4 || ctx->write_pos > end ||
        static_cast<uint32_t>(end - ctx->write_pos) < boot_auth_record_size) {
        boot_raise(auth_file, __LINE__, err_table_full);
    }
    for (uint32_t i = 0; i < boot_auth_record_size; ++i) {
        ctx->write_pos[i] = image->auth_record[i];
    }
    ctx->write_pos += boot_auth_record_size;
    uint32_t count = uint32_t{start[0]} | (uint32_t{start[1]} << 8) | (uint32_t{start[2]} << 16) |
                     (uint32_t{start[3]} << 24);
    ++count;
    for (int i = 0; i < 4; ++i) {
        start[i] = static_cast<uint8_t>(count >> (8 * i));
    }
}
