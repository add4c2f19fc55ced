// SHA-256 for the hash chain of each definition file. The generator runs on the build machine
// only, so it carries its own small digest instead of depending on a crypto library.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace halgen {

using Digest = std::array<uint8_t, 32>;

Digest sha256(std::string_view data);

}  // namespace halgen
