// The attestation fields that a signing authority writes into the attestation certificate's
// subject, one organisational-unit entry each.
#pragma once

#include <cstdint>

struct secboot_attest_fields {
    uint64_t debug;  // 2 when absent
    uint64_t sw_id;  // low word software type, high word software version
    uint64_t hw_id;
    uint32_t hash_algorithm;  // 1 SHA-1, 2 SHA-256, 0 when absent
    uint64_t crash_dump;
};

constexpr uint64_t attest_debug_default = 2;
