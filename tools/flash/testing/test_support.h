// What the tool's tests and benchmark share: files of a known pattern, little-endian fields,
// an independent CRC-32 and the operation of one program element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/flash/planner.h"

namespace flash::testing {

std::vector<uint8_t> slurp(const std::string& path);

// The `n`-byte little-endian number at `p`.
uint64_t le(const uint8_t* p, int n);

// Bit by bit, straight from the polynomial, to check the table-driven CRC-32 against.
uint32_t bitwise_crc32(const uint8_t* p, size_t n);

// Writes `bytes` of a pattern that depends on `seed` to dir/name; returns the path.
std::string pattern_file(const std::string& dir, const std::string& name, size_t bytes,
                         uint8_t seed);

// The operation of a plan holding one <program filename=file start_sector=start/>.
std::optional<Operation> program_from_plan(const std::string& file, uint64_t start,
                                           const PlanOptions& options, std::string* error);

}  // namespace flash::testing
