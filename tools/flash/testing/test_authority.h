// A throw-away signing authority for tests: RSA keys and a certificate chain (attestation,
// CA, root) with the attestation fields in organisational-unit entries, written to a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/flash/table_signer.h"

namespace flash::testing {

struct TestAuthority {
    std::string key_path;
    std::vector<std::string> cert_paths;
    Digest root_hash{};  // SHA-256 of the root certificate, as fuses hold it
    uint64_t sw_id = 0, hw_id = 0;
};

// Made once per process and directory (key generation is the slow part).
const TestAuthority& test_authority(uint64_t sw_id = 0x0000000000000003ull,
                                    uint64_t hw_id = 0x0009C0E100010000ull);

Authority load_test_authority(const TestAuthority& t);

}  // namespace flash::testing
