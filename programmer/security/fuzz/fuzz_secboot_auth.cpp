// The whole secure-boot authentication on a table whose pieces come from the input, under
// fuse settings the input chooses (several roots, serial binding, root hash only).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "programmer/security/testing/sec_chip.h"

namespace {

uint32_t word(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto chip = [] {
        auto c = std::make_unique<sectest::sec_chip>();
        c->profile("auth_on");
        return c;
    }();
    chip->chip.cpu().ranges.clear();
    // 4 bytes of settings, then the table: an 80-byte header and what it points at.
    if (size < 4 + 80) {
        return 0;
    }
    const uint8_t flags = data[0];
    const uint8_t* t = data + 4;
    const size_t n = size - 4;
    auto piece = [&](uint32_t off, uint32_t len, const uint8_t** p, uint32_t* l) {
        if (off > n || len > n - off) {
            return false;
        }
        *p = t + off;
        *l = len;
        return true;
    };
    secboot_image_info info{};
    info.header = t;
    info.header_len = 80;
    const uint32_t base = word(t + 20);
    if (!piece(base, word(t + 32), &info.code, &info.code_len) || base > n ||
        !piece(base + word(t + 36), word(t + 40), &info.signature, &info.signature_len) ||
        !piece(base + word(t + 44), word(t + 48), &info.chain, &info.chain_len)) {
        return 0;
    }
    info.sw_type = (flags & 1) ? 0x00030003 : 3;
    info.sw_version = data[3] & 1;

    secboot_handle h;
    secboot_init(nullptr, &h);
    if (flags & 2) {
        secboot_fuse_info fi{};
        std::memset(fi.root_hash, data[1], sizeof fi.root_hash);
        fi.hw_id = 0x0009A0E100000051u;
        fi.serial_binding = (flags >> 2) & 1;
        fi.serial = 0x1234ABCD;
        fi.root_hash_only = (flags >> 3) & 1;
        fi.several_roots = (flags >> 4) & 1;
        fi.selected_root = data[2] & 0xF;
        fi.root_count = data[2] >> 4;
        secboot_set_params(&h, fi);
    }
    secboot_verified_info out;
    secboot_authenticate(&h, 1, &info, &out);
    secboot_deinit(&h);
    return 0;
}
