// Shared pieces of the security tests: recorded log lines, a catchable fatal error, fixture
// files, and (on the host) hash operations backed by OpenSSL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programmer/security/secboot.h"

namespace sectest {

// Every prog_log line since the last clear.
std::vector<std::string>& log_lines();
bool logged(const std::string& text);

// What boot_raise throws in these tests.
struct raised {
    std::string file;
    uint32_t line;
    uint32_t code;
};

std::vector<uint8_t> read_file(const std::string& path);
std::string authority(const std::string& name);  // path of a file of the test authority

#if defined(SECURITY_HAVE_OPENSSL)
// SHA-1 and SHA-256 through libcrypto, in the shape of the engine's operations.
const secboot_hash_ops* openssl_hash_ops();
#endif

}  // namespace sectest
