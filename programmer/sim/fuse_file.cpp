#include "programmer/sim/fuse_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "programmer/security/fuse_regs.h"

namespace sim {

namespace {

bool parse_number(const std::string& s, uint64_t* out) {
    if (s.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (errno != 0 || end == s.c_str() || *end != 0 || s[0] == '-') {
        return false;
    }
    *out = v;
    return true;
}

bool parse_hex_bytes(const std::string& s, uint8_t* out, size_t n) {
    if (s.size() != 2 * n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        uint64_t v;
        const std::string pair = "0x" + s.substr(2 * i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(s[2 * i])) ||
            !std::isxdigit(static_cast<unsigned char>(s[2 * i + 1])) || !parse_number(pair, &v)) {
            return false;
        }
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) {
        return "";
    }
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

void add_fuse_read_status(fuses& f) {
    f.add_register(
        fuse_regs::read_status, [&f] { return f.row(fuse_regs::read_status); },
        [&f](uint32_t v) { f.set_row(fuse_regs::read_status, v); });
}

bool parse_fuse_text(const std::string& text, fuses& f, secboot_builtin_data* builtin,
                     std::string* error) {
    std::map<uint32_t, uint32_t> rows;
    uint32_t row1 = 0;
    secboot_builtin_data b{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = "fuse file line " + std::to_string(number) + ": " + why;
        }
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            return fail("expected key=value");
        }
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        uint64_t n = 0;
        const bool numeric = parse_number(value, &n);
        auto word = [&](uint32_t max) { return numeric && n <= max; };
        if (key == "auth_enabled" && word(1)) {
            row1 = n ? (row1 | fuse_regs::row_auth_enabled) : (row1 & ~fuse_regs::row_auth_enabled);
        } else if (key == "root_hash") {
            uint8_t h[32];
            if (!parse_hex_bytes(value, h, 32)) {
                return fail("root_hash needs 64 hexadecimal digits");
            }
            // Four rows of seven bytes (low bytes of each 64-bit row), then four bytes.
            size_t k = 0;
            for (uint32_t r = 0; r < fuse_regs::root_hash_rows; ++r) {
                uint64_t v = 0;
                for (uint32_t i = 0; i < fuse_regs::root_hash_row_bytes; ++i) {
                    v |= uint64_t{h[k++]} << (8 * i);
                }
                rows[fuse_regs::root_hash_row(r)] = static_cast<uint32_t>(v);
                rows[fuse_regs::root_hash_row(r) + 4] = static_cast<uint32_t>(v >> 32);
            }
            uint32_t tail = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                tail |= uint32_t{h[k++]} << (8 * i);
            }
            rows[fuse_regs::root_hash_tail] = tail;
            row1 |= fuse_regs::row_root_in_fuses;
        } else if (key == "root_hash_index" && word(fuse_regs::row_root_index_mask)) {
            row1 = (row1 & ~(fuse_regs::row_root_index_mask | fuse_regs::row_root_in_fuses)) |
                   static_cast<uint32_t>(n);
        } else if (key == "hw_id" && word(fuse_regs::hw_id_mask)) {
            rows[fuse_regs::hw_id] = static_cast<uint32_t>(n);
        } else if (key == "oem_id" && word(0xFFFFFFFF)) {
            rows[fuse_regs::oem_id] = static_cast<uint32_t>(n);
            row1 |= fuse_regs::row_oem_id_in_fuses;
        } else if (key == "serial" && word(0xFFFFFFFF)) {
            rows[fuse_regs::serial] = static_cast<uint32_t>(n);
        } else if (key == "serial_binding" && word(1)) {
            row1 = n ? (row1 | fuse_regs::row_serial_binding)
                     : (row1 & ~fuse_regs::row_serial_binding);
        } else if (key == "root_count" && numeric && n >= 2 && n <= 16) {
            rows[fuse_regs::root_count] = static_cast<uint32_t>(n - 1)
                                          << fuse_regs::root_count_shift;
        } else if (key == "root_select" && word(15)) {
            const uint32_t idx = static_cast<uint32_t>(n);
            rows[fuse_regs::root_select] = ((~idx & 0xF) << 4 | idx)
                                           << fuse_regs::root_select_shift;
        } else if (key.rfind("builtin_root_hash.", 0) == 0) {
            uint64_t idx;
            if (!parse_number(key.substr(18), &idx) || idx >= secboot_builtin_roots ||
                !parse_hex_bytes(value, b.root_hashes[idx], 32)) {
                return fail("builtin_root_hash.N needs N below 12 and 64 hexadecimal digits");
            }
            if (idx + 1 > b.root_hash_count) {
                b.root_hash_count = static_cast<uint32_t>(idx + 1);
            }
        } else if (key == "known_ca_root_set_hash") {
            if (!parse_hex_bytes(value, b.known_ca_root_set_hash, 32)) {
                return fail("known_ca_root_set_hash needs 64 hexadecimal digits");
            }
            b.known_ca_set |= 1;
        } else if (key == "known_ca_cert_hash") {
            if (!parse_hex_bytes(value, b.known_ca_cert_hash, 20)) {
                return fail("known_ca_cert_hash needs 40 hexadecimal digits");
            }
            b.known_ca_set |= 2;
        } else if (key.rfind("fuse.", 0) == 0) {
            uint64_t addr;
            if (!parse_number(key.substr(5), &addr) || addr < fuses::base ||
                addr >= fuses::base + fuses::size || addr % 4 != 0 || !word(0xFFFFFFFF)) {
                return fail("fuse.ADDR needs an aligned address inside the fuse block");
            }
            rows[static_cast<uint32_t>(addr)] = static_cast<uint32_t>(n);
        } else {
            return fail("unknown key or bad value: " + key);
        }
    }
    // Both halves of a known authority, or neither.
    if (b.known_ca_set != 0 && b.known_ca_set != 3) {
        return fail("known_ca_root_set_hash and known_ca_cert_hash go together");
    }
    b.known_ca_set = b.known_ca_set == 3 ? 1 : 0;
    if (rows.count(fuse_regs::row(1)) == 0) {
        rows[fuse_regs::row(1)] = row1;
    }
    for (const auto& [addr, value] : rows) {
        f.set_row(addr, value);
    }
    if (builtin != nullptr) {
        *builtin = b;
    }
    return true;
}

bool load_fuse_file(const std::string& path, fuses& f, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error != nullptr) {
            *error = "cannot read fuse file " + path;
        }
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    secboot_builtin_data builtin;
    if (!parse_fuse_text(text.str(), f, &builtin, error)) {
        return false;
    }
    secboot_set_builtin_data(&builtin);
    return true;
}

}  // namespace sim
