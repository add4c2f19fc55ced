#include "programmer/security/secboot.h"

#include "programmer/security/bytes_copy.h"
#include "programmer/security/bytes_equal.h"
#include "programmer/security/rsa.h"
#include "programmer/security/x509.h"

secboot_ftbl prog_secboot_ftbl;
secboot_hw_ftbl prog_secboot_hw_ftbl;

namespace {

secboot_builtin_data builtin_data;

const secboot_hash_ops engine_ops = {
    ce_hash_engine_init, ce_hash_engine_deinit, ce_hash_ctx_new, ce_hash_ctx_free,
    ce_hash_update,      ce_hash_final,         ce_hash_all,
};

// Location numbers of the error record: one per check.
enum : uint32_t {
    loc_context = 1,
    loc_regions,
    loc_fuses,
    loc_chain_parse,
    loc_sw_type,
    loc_sw_version,
    loc_cert_digest,
    loc_chain_count,
    loc_chain_check,
    loc_cert_signature,
    loc_root_hash,
    loc_hw_id,
    loc_sig_length,
    loc_image_digest,
    loc_image_signature,
    loc_debug,
    loc_crash_dump,
};

bool region_ok(const void* p, uint32_t len) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return p != nullptr && a + len >= a;
}

uint32_t failed(secboot_handle* ctx, uint32_t location, uint32_t code, uint32_t v1 = 0,
                uint32_t v2 = 0) {
    secboot_record_error(ctx, location, code, v1, v2);
    return code;
}

void be64_xor(uint64_t v, uint8_t pad, uint8_t out[8]) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>(v >> (56 - 8 * i)) ^ pad;
    }
}

uint32_t read_fuses(secboot_handle* ctx, uint32_t code, secboot_fuse_info* fi) {
    if (ctx->override_set && !ctx->fuse_override.root_hash_only) {
        *fi = ctx->fuse_override;
        return E_SECBOOT_SUCCESS;
    }
    sec_clear_bytes(fi, sizeof(*fi));
    if (ctx->override_set) {
        sec_copy_bytes(fi->root_hash, ctx->fuse_override.root_hash, 32);
    } else if (secboot_hw_get_root_hash(code, fi->root_hash) != 0) {
        return E_SECBOOT_FUSES;
    }
    secboot_root_selection sel;
    if (secboot_hw_get_hw_id(code, &fi->hw_id) != 0 ||
        secboot_hw_get_serial_binding(code, &fi->serial_binding) != 0 ||
        secboot_hw_get_serial(code, &fi->serial) != 0 ||
        secboot_hw_get_root_selection(code, &sel) != 0) {
        return E_SECBOOT_FUSES;
    }
    fi->several_roots = sel.enabled;
    fi->selected_root = sel.index;
    fi->root_count = sel.count;
    return E_SECBOOT_SUCCESS;
}

bool ops_complete(const secboot_hash_ops* ops) {
    return ops->engine_init != nullptr && ops->engine_deinit != nullptr &&
           ops->ctx_new != nullptr && ops->ctx_free != nullptr && ops->update != nullptr &&
           ops->final != nullptr && ops->hash_all != nullptr;
}

bool is_known_authority(const x509_chain& chain) {
    const secboot_builtin_data& b = builtin_data;
    if (!b.known_ca_set || chain.count != 3) {
        return false;
    }
    const x509_cert& middle = chain.certs[1];
    return sec_bytes_equal(chain.certs[2].digest, b.known_ca_root_set_hash, 32) &&
           middle.signature_algorithm == x509_alg_sha1_rsa &&
           sec_bytes_equal(middle.digest, b.known_ca_cert_hash, 20);
}

}  // namespace

void secboot_set_builtin_data(const secboot_builtin_data* data) {
    if (data == nullptr) {
        sec_clear_bytes(&builtin_data, sizeof(builtin_data));
        return;
    }
    builtin_data = *data;
    if (builtin_data.root_hash_count > secboot_builtin_roots) {
        builtin_data.root_hash_count = secboot_builtin_roots;
    }
}

const secboot_builtin_data* secboot_builtin() {
    return &builtin_data;
}

void secboot_record_error(secboot_handle* ctx, uint32_t location, uint32_t code, uint32_t v1,
                          uint32_t v2) {
    if (ctx == nullptr) {
        return;
    }
    ctx->error = {location, code, v1, v2};
}

uint32_t secboot_init(const secboot_hash_ops* ops, secboot_handle* ctx) {
    if (ctx == nullptr) {
        return E_SECBOOT_NULL_CONTEXT;
    }
    sec_clear_bytes(ctx, sizeof(*ctx));
    ctx->version = secboot_version;
    if (ops == nullptr) {
        ctx->hash = engine_ops;
    } else if (ops_complete(ops)) {
        ctx->hash = *ops;
    } else {
        sec_clear_bytes(ctx, sizeof(*ctx));
        return E_SECBOOT_BAD_HASH_TABLE;
    }
    ctx->magic = secboot_magic;
    return E_SECBOOT_SUCCESS;
}

uint32_t secboot_deinit(secboot_handle* ctx) {
    if (ctx == nullptr) {
        return E_SECBOOT_DEINIT_NULL;
    }
    sec_clear_bytes(ctx, sizeof(*ctx));
    return E_SECBOOT_SUCCESS;
}

uint32_t secboot_set_params(secboot_handle* ctx, secboot_fuse_info fuses) {
    if (ctx == nullptr) {
        return E_SECBOOT_INVALID_PARAM;
    }
    ctx->fuse_override = fuses;
    ctx->override_set = 1;
    return E_SECBOOT_SUCCESS;
}

uint32_t secboot_hash(secboot_handle* ctx, uint32_t type, const void* r1, uint32_t l1,
                      const void* r2, uint32_t l2, uint8_t out[32]) {
    if (ctx == nullptr || r1 == nullptr || l1 == 0 || out == nullptr) {
        return E_SECBOOT_INVALID_PARAM;
    }
    const secboot_hash_ops& ops = ctx->hash;
    if (!ops_complete(&ops)) {
        return E_SECBOOT_HASH;
    }
    if (ops.engine_init() != 0) {
        ops.engine_deinit();
        return E_SECBOOT_HASH;
    }
    ce_hash_handle* handle = nullptr;
    if (ops.ctx_new(&handle, type) != 0) {
        ops.engine_deinit();
        return E_SECBOOT_HASH;
    }
    ce_digest_desc digest = {out, 32};
    const ce_data_desc d1 = {r1, l1};
    uint32_t r;
    if (r2 != nullptr) {
        const ce_data_desc d2 = {r2, l2};
        r = ops.update(&handle, &d1, 1);
        if (r == 0 && l2 != 0) {
            r = ops.update(&handle, &d2, 1);
        }
        if (r == 0) {
            r = ops.final(&handle, &digest);
        }
    } else {
        r = ops.hash_all(&handle, &d1, 1, &digest);
    }
    // The context goes back to its pool whatever happened, or later hashes would find the
    // pool exhausted.
    ops.ctx_free(&handle);
    ops.engine_deinit();
    return r == 0 ? E_SECBOOT_SUCCESS : E_SECBOOT_HASH;
}

uint32_t secboot_authenticate(secboot_handle* ctx, uint32_t code, const secboot_image_info* info,
                              secboot_verified_info* out) {
    if (ctx == nullptr || ctx->magic != secboot_magic) {
        return E_SECBOOT_INVALID_PARAM;
    }
    if (info == nullptr || out == nullptr || !region_ok(info->header, info->header_len) ||
        !region_ok(info->code, info->code_len) || !region_ok(info->chain, info->chain_len) ||
        !region_ok(info->signature, info->signature_len) || info->chain_len > secboot_max_chain ||
        info->signature_len > secboot_max_signature) {
        return failed(ctx, loc_regions, E_SECBOOT_INVALID_PARAM);
    }
    sec_clear_bytes(out, sizeof(*out));
    out->version = secboot_version;

    secboot_fuse_info fi;
    if (read_fuses(ctx, code, &fi) != E_SECBOOT_SUCCESS) {
        return failed(ctx, loc_fuses, E_SECBOOT_FUSES);
    }

    x509_chain chain;
    secboot_attest_fields attest;
    int pr = x509_parse_chain(info->chain, info->chain_len, &chain, &attest, fi.several_roots,
                              fi.selected_root, fi.root_count);
    if (pr != 0) {
        return failed(ctx, loc_chain_parse, E_SECBOOT_CHAIN_PARSE, static_cast<uint32_t>(pr));
    }

    const uint32_t sw_type_of_cert = static_cast<uint32_t>(attest.sw_id);
    const uint32_t sw_version_of_cert = static_cast<uint32_t>(attest.sw_id >> 32);
    const bool type_ok = info->sw_type < 0x10000 ? sw_type_of_cert == info->sw_type
                                                 : (sw_type_of_cert == (info->sw_type & 0xFFFF) ||
                                                    sw_type_of_cert == (info->sw_type >> 16));
    if (!type_ok) {
        return failed(ctx, loc_sw_type, E_SECBOOT_SW_TYPE, sw_type_of_cert, info->sw_type);
    }
    if (sw_version_of_cert < info->sw_version) {
        return failed(ctx, loc_sw_version, E_SECBOOT_SW_VERSION, sw_version_of_cert,
                      info->sw_version);
    }

    for (uint32_t i = 0; i + 1 < chain.count; ++i) {
        x509_cert& c = chain.certs[i];
        uint32_t type;
        if (c.signature_algorithm == x509_alg_sha1_rsa) {
            type = ce_sha1;
        } else if (c.signature_algorithm == x509_alg_sha256_rsa) {
            type = ce_sha256;
        } else {
            return failed(ctx, loc_cert_digest, E_SECBOOT_UNSUPPORTED_ALG, i);
        }
        if (secboot_hash(ctx, type, c.cert + c.tbs_offset, c.tbs_len, nullptr, 0, c.digest) != 0) {
            return failed(ctx, loc_cert_digest, E_SECBOOT_HASH, i);
        }
    }
    x509_cert& root = chain.certs[chain.count - 1];
    if (chain.roots.ptr == nullptr || chain.roots.len == 0) {
        return failed(ctx, loc_cert_digest, E_SECBOOT_CHAIN_CHECK);
    }
    if (secboot_hash(ctx, ce_sha256, chain.roots.ptr, chain.roots.len, nullptr, 0, root.digest) !=
        0) {
        return failed(ctx, loc_cert_digest, E_SECBOOT_HASH, chain.count - 1);
    }

    if (chain.count < 2 || chain.count > 3) {
        return failed(ctx, loc_chain_count, E_SECBOOT_INVALID_PARAM, chain.count);
    }
    if (x509_check_chain(&chain, x509_ku_digital_signature) != 0) {
        return failed(ctx, loc_chain_check, E_SECBOOT_CHAIN_CHECK);
    }
    const uint32_t links = is_known_authority(chain) ? 1 : chain.count - 1;
    for (uint32_t i = 0; i < links; ++i) {
        int r = rsa_pkcs1_verify(ctx, chain.certs, i + 1, i);
        if (r != 0) {
            return failed(ctx, loc_cert_signature, E_SECBOOT_CERT_SIGNATURE, i,
                          static_cast<uint32_t>(r));
        }
    }
    if (!sec_bytes_equal(root.digest, fi.root_hash, 32)) {
        return failed(ctx, loc_root_hash, E_SECBOOT_ROOT_MISMATCH);
    }

    if (!fi.serial_binding && !sec_bytes_equal(&attest.hw_id, &fi.hw_id, sizeof fi.hw_id)) {
        return failed(ctx, loc_hw_id, E_SECBOOT_HW_ID, static_cast<uint32_t>(attest.hw_id),
                      static_cast<uint32_t>(fi.hw_id));
    }

    const x509_cert& attest_cert = chain.certs[0];
    if (info->signature_len % 4 != 0 || info->signature_len != attest_cert.public_key.modulus.len) {
        return failed(ctx, loc_sig_length, E_SECBOOT_INVALID_PARAM, info->signature_len);
    }
    const uint32_t type = attest.hash_algorithm == 2 ? ce_sha256 : ce_sha1;
    const uint32_t digest_len = type == ce_sha256 ? ce_sha256_digest_size : ce_sha1_digest_size;
    uint8_t image_digest[32];
    if (secboot_hash(ctx, type, info->header, info->header_len, info->code, info->code_len,
                     image_digest) != 0) {
        return failed(ctx, loc_image_digest, E_SECBOOT_HASH);
    }
    out->image_hash.code = reinterpret_cast<uintptr_t>(info->code);
    out->image_hash.code_len = info->code_len;
    out->image_hash.digest_len = digest_len;
    sec_copy_bytes(out->image_hash.digest, image_digest, digest_len);

    // The signed digest binds the image to its software identity and to the device.
    uint8_t pad[8], inner[32], outer[32];
    be64_xor(attest.sw_id, 0x36, pad);
    if (secboot_hash(ctx, type, pad, 8, image_digest, digest_len, inner) != 0) {
        return failed(ctx, loc_image_digest, E_SECBOOT_HASH);
    }
    be64_xor(fi.hw_id, 0x5c, pad);
    if (secboot_hash(ctx, type, pad, 8, inner, digest_len, outer) != 0) {
        return failed(ctx, loc_image_digest, E_SECBOOT_HASH);
    }
    int sr = rsa_image_signature_check(&attest_cert, info->signature, info->signature_len, outer,
                                       digest_len);
    if (sr != 0) {
        return failed(ctx, loc_image_signature, static_cast<uint32_t>(sr));
    }

    out->sw_id = attest.sw_id;
    out->hw_id = fi.hw_id;
    out->debug = 2;
    const uint32_t debug_low = static_cast<uint32_t>(attest.debug);
    const uint32_t debug_high = static_cast<uint32_t>(attest.debug >> 32);
    if (debug_low == 0 || debug_low == 2) {
        out->debug = debug_low;
    } else if (debug_low == 3 && sec_bytes_equal(&debug_high, &fi.serial, sizeof fi.serial)) {
        out->debug = 3;
    } else {
        return failed(ctx, loc_debug, E_SECBOOT_DEBUG, debug_low, debug_high);
    }
    const uint32_t crash_low = static_cast<uint32_t>(attest.crash_dump);
    const uint32_t crash_high = static_cast<uint32_t>(attest.crash_dump >> 32);
    if (crash_low == 0) {
        out->crash_dump = 0;
    } else if (crash_low == 1 && sec_bytes_equal(&crash_high, &fi.serial, sizeof fi.serial)) {
        out->crash_dump = 1;
    } else {
        return failed(ctx, loc_crash_dump, E_SECBOOT_CRASH_DUMP, crash_low, crash_high);
    }
    return E_SECBOOT_SUCCESS;
}
