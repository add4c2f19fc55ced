// The hash chain of each definition file: the product's own SHA-256, so that the generator and
// the device agree on one implementation.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "programmer/security/sha256.h"

namespace halgen {

using Digest = std::array<uint8_t, sha256_digest_size>;

inline Digest sha256(std::string_view data) {
    // The digest takes 32-bit lengths; feed longer text in pieces rather than truncate it.
    constexpr size_t piece = std::numeric_limits<uint32_t>::max();
    sha256_ctx ctx;
    sha256_init(&ctx);
    while (!data.empty()) {
        std::string_view part = data.substr(0, piece);
        sha256_update(&ctx, nullptr, part.data(), static_cast<uint32_t>(part.size()));
        data.remove_prefix(part.size());
    }
    Digest out{};
    sha256_final(&ctx, nullptr, out.data());
    return out;
}

}  // namespace halgen
