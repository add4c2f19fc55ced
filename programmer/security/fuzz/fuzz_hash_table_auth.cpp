// The host's first packet in validation mode: a signed hash table, or anything else.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "programmer/security/testing/sec_chip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto chip = [] {
        auto c = std::make_unique<sectest::sec_chip>();
        c->profile("auth_on");
        return c;
    }();
    sectest::log_lines().clear();
    chip->chip.cpu().ranges.clear();
    const uint8_t* code = nullptr;
    uint64_t code_len = 0;
    if (boot_auth_hash_segment(data, 0, static_cast<uint32_t>(size), 0, &code, &code_len) == 1) {
        // What validation mode then copies: it must lie inside the packet.
        if (code < data || code + code_len > data + size) {
            __builtin_trap();
        }
    }
    return 0;
}
