#include "programmer/security/testing/test_support.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "programmer/platform/boot_hooks.h"

#if defined(SECURITY_HAVE_OPENSSL)
#include <openssl/evp.h>
#endif

namespace sectest {

std::vector<std::string>& log_lines() {
    static std::vector<std::string> lines;
    return lines;
}

bool logged(const std::string& text) {
    for (const auto& l : log_lines()) {
        if (l == text) {
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string authority(const std::string& name) {
    return std::string(SECURITY_TESTDATA_DIR) + "/authority/" + name;
}

#if defined(SECURITY_HAVE_OPENSSL)
namespace {

struct evp_slot {
    EVP_MD_CTX* md;
    ce_hash_handle handle;
};
evp_slot slots[2];

uint32_t ok_init() {
    return 0;
}
uint32_t ctx_new(ce_hash_handle** h, uint32_t type) {
    for (auto& s : slots) {
        if (s.md == nullptr) {
            s.md = EVP_MD_CTX_new();
            EVP_DigestInit_ex(s.md, type == ce_sha1 ? EVP_sha1() : EVP_sha256(), nullptr);
            s.handle.ctx = reinterpret_cast<ce_hash_ctx*>(&s);
            *h = &s.handle;
            return 0;
        }
    }
    return 2;
}
evp_slot* slot_of(ce_hash_handle** h) {
    return (h && *h) ? reinterpret_cast<evp_slot*>((*h)->ctx) : nullptr;
}
uint32_t ctx_free(ce_hash_handle** h) {
    evp_slot* s = slot_of(h);
    if (s == nullptr) {
        return 2;
    }
    EVP_MD_CTX_free(s->md);
    s->md = nullptr;
    *h = nullptr;
    return 0;
}
uint32_t update(ce_hash_handle** h, const ce_data_desc* d, uint32_t n) {
    evp_slot* s = slot_of(h);
    if (s == nullptr || n != 1) {
        return 2;
    }
    return EVP_DigestUpdate(s->md, d->data, d->len) == 1 ? 0 : 1;
}
uint32_t final(ce_hash_handle** h, ce_digest_desc* out) {
    evp_slot* s = slot_of(h);
    if (s == nullptr) {
        return 2;
    }
    unsigned len = 0;
    uint8_t md[EVP_MAX_MD_SIZE];
    if (EVP_DigestFinal_ex(s->md, md, &len) != 1 || out->len < len) {
        return 1;
    }
    std::copy(md, md + len, static_cast<uint8_t*>(out->data));
    out->len = len;
    return 0;
}
uint32_t hash_all(ce_hash_handle** h, const ce_data_desc* d, uint32_t n, ce_digest_desc* out) {
    uint32_t r = update(h, d, n);
    return r != 0 ? r : final(h, out);
}

const secboot_hash_ops ops = {ok_init, ok_init, ctx_new, ctx_free, update, final, hash_all};

}  // namespace

const secboot_hash_ops* openssl_hash_ops() {
    return &ops;
}
#endif

}  // namespace sectest

void prog_log(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    sectest::log_lines().emplace_back(buf);
}
