#include "tools/flash/testing/fake_device.h"

#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "tools/flash/crc.h"

namespace flash::testing {

namespace {
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
struct Stop {};
}  // namespace

struct FakeDevice::Impl {
    FakeDevice& d;
    int fd;
    std::vector<uint8_t> disk;
    std::vector<std::string> logs;

    uint64_t max_payload = 16384;
    bool authenticated = false;
    uint8_t table[256][32]{};
    uint64_t hashes_remaining = 0, hash_index = 0, table_slots = 256, hashes_per_table = 256;
    uint64_t tables_accepted = 0, rx_packet_count = 0;
    uint64_t ack_every = 0;
    bool skip_write = false;
    bool banner = false;
    std::vector<uint8_t> packet;

    Impl(FakeDevice& dev, int f) : d(dev), fd(f), disk(dev.config_.disk_sectors * 512, 0) {}

    void send_raw(char type, const void* data, size_t n) {
        std::vector<uint8_t> m(1 + n);
        m[0] = static_cast<uint8_t>(type);
        if (n) {
            std::memcpy(m.data() + 1, data, n);
        }
        if (::send(fd, m.data(), m.size(), MSG_NOSIGNAL) < 0) {
            throw Stop{};
        }
    }
    void log(const std::string& text) {
        {
            std::lock_guard<std::mutex> l(d.mutex_);
            logs.push_back(text);
        }
        std::string s(kDecl);
        s += "<data><log value=\"" + text + "\" /></data>";
        send_raw('D', s.data(), s.size());
    }
    void respond(bool ack, const std::vector<std::pair<std::string, std::string>>& attrs = {}) {
        std::string s(kDecl);
        s += "<data><response value=\"";
        s += ack ? "ACK" : "NAK";
        s += "\"";
        for (const auto& [n, v] : attrs) {
            s += " " + n + "=\"" + v + "\"";
        }
        s += " /></data>";
        send_raw('D', s.data(), s.size());
    }

    // One OUT transfer of at most `length` bytes. A longer message overflows the transfer:
    // it is dropped and the read fails, as on the device's bulk pipe.
    bool usb_read(size_t length) {
        packet.resize(65536);
        ssize_t n = ::recv(fd, packet.data(), packet.size(), 0);
        if (n <= 0) {
            throw Stop{};
        }
        ++d.packets_;
        packet.erase(packet.begin());
        packet.resize(static_cast<size_t>(n - 1));
        if (packet.size() > length) {
            packet.clear();
            return false;
        }
        return true;
    }

    void reset_validation(bool announce) {
        authenticated = false;
        hashes_remaining = hash_index = tables_accepted = rx_packet_count = 0;
        table_slots = hashes_per_table = 256;
        if (announce) {
            log("Reset validation state. Expecting Digital signature");
        }
    }

    bool authenticate(const uint8_t* p, size_t n, const uint8_t** code, size_t* code_size) {
        if (n < 80) {
            log("ERROR: length < sizeof(eighty_byte_header_type) || hash_position_address == NULL");
            return false;
        }
        auto w = [&](size_t i) {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            return v;
        };
        HeaderLayout h = HeaderLayout::of(w(1) == HeaderLayout::kEightyMagic ? HeaderForm::eighty
                                                                             : HeaderForm::forty);
        uint64_t base = w(h.base_word), cs = w(h.code_size_word);
        uint64_t sig = base + w(h.sig_word), ss = w(h.sig_size_word);
        uint64_t chain = base + w(h.chain_word), chs = w(h.chain_size_word);
        if (base + cs > n || sig + ss > n || chain + chs > n) {
            return false;
        }
        *code = p + base;
        *code_size = cs;
        if (!d.config_.auth_enabled) {
            return true;
        }
        std::vector<X509*> certs;
        const unsigned char* c = p + chain;
        const unsigned char* end = p + chain + chs;
        while (c < end && *c == 0x30 && certs.size() < 3) {
            X509* x = d2i_X509(nullptr, &c, end - c);
            if (!x) {
                break;
            }
            certs.push_back(x);
        }
        bool ok = certs.size() >= 2;
        if (ok) {
            int len = i2d_X509(certs.back(), nullptr);
            std::vector<uint8_t> der(static_cast<size_t>(len));
            unsigned char* o = der.data();
            i2d_X509(certs.back(), &o);
            ok = sha256(der.data(), der.size()) == d.config_.root_hash;
        }
        for (size_t i = 0; ok && i + 1 < certs.size(); ++i) {
            ok = X509_verify(certs[i], X509_get0_pubkey(certs[i + 1])) == 1;
        }
        if (ok) {
            int len = i2d_X509(certs[0], nullptr);
            std::vector<uint8_t> der(static_cast<size_t>(len));
            unsigned char* o = der.data();
            i2d_X509(certs[0], &o);
            AttestFields f = read_attest_fields(der);
            ok = f.sw_id && (*f.sw_id & 0xFFFFFFFF) == kTableSwType && f.hw_id &&
                 *f.hw_id == d.config_.hw_id;
            if (ok) {
                std::vector<uint8_t> want = table_signature_digest(p, h.size, *code, cs, *f.sw_id,
                                                                   d.config_.hw_id, f.hash_alg);
                EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(X509_get0_pubkey(certs[0]), nullptr);
                ok = ctx && EVP_PKEY_verify_init(ctx) > 0 &&
                     EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
                     EVP_PKEY_verify(ctx, p + sig, ss, want.data(), want.size()) == 1;
                EVP_PKEY_CTX_free(ctx);
            }
        }
        for (X509* x : certs) {
            X509_free(x);
        }
        return ok;
    }

    // The validated read; returns 0 with `packet` holding the data, or 4 (refused) / 2.
    int validated_read(size_t length) {
        for (;;) {
            if (!authenticated) {
                bool ok = usb_read(12288);
                size_t n = packet.size();
                ++rx_packet_count;
                if (!ok || n > max_payload) {
                    reset_validation(true);
                    return 2;
                }
                log("Validation is enabled.");
                const uint8_t* code = nullptr;
                size_t code_size = 0;
                if (!authenticate(packet.data(), n, &code, &code_size) ||
                    code_size / 32 > table_slots || code_size > 8192 || code_size < 32) {
                    log("ERROR: Failed to authenticate Digital Signature");
                    log("Resetting validation state");
                    respond(false);
                    reset_validation(true);
                    return 4;
                }
                authenticated = true;
                rx_packet_count = 0;
                hashes_remaining = code_size / 32;
                hash_index = table_slots - hashes_remaining;
                std::memcpy(table[hash_index], code, code_size);
                respond(true);
                continue;
            }
            bool expect_table = hash_index == table_slots - 1;
            bool ok = usb_read(expect_table ? hashes_per_table * 32 : length);
            size_t n = packet.size();
            ++rx_packet_count;
            if (!ok || n > max_payload) {
                reset_validation(true);
                return 2;
            }
            if (hashes_remaining == 0) {
                log("No more hashes to validate against");
                respond(false);
                reset_validation(true);
                return 4;
            }
            Digest got = sha256(packet.data(), n);
            if (std::memcmp(got.data(), table[hash_index], 32) != 0) {
                log("ERROR: Hash value mismatch. Rejecting this packet.");
                log("Expected:      " + hex(table[hash_index]));
                log("Found instead: " + hex(got.data()));
                char b[64];
                std::snprintf(b, sizeof b, "(P%04d) (H%04d) Table %d",
                              static_cast<int>(rx_packet_count - 1), static_cast<int>(hash_index),
                              static_cast<int>(tables_accepted));
                log(b);
                log("Resetting validation state.");
                respond(false);
                reset_validation(true);
                return 4;
            }
            --hashes_remaining;
            if (expect_table) {
                size_t copy = std::min<size_t>(n, 8192);
                std::memcpy(table[0], packet.data(), copy);
                hash_index = 0;
                hashes_remaining = copy / 32;
                table_slots = hashes_per_table;
                ++tables_accepted;
                respond(true);
                continue;
            }
            ++hash_index;
            return 0;
        }
    }

    static std::string hex(const uint8_t* d) {
        std::string s;
        char b[3];
        for (int i = 0; i < 32; ++i) {
            std::snprintf(b, sizeof b, "%02X", d[i]);
            s += b;
        }
        return s;
    }

    std::map<std::string, std::string> attrs(const std::string& doc, std::string* tag) {
        std::map<std::string, std::string> out;
        size_t at = doc.find("<data>");
        at = at == std::string::npos ? std::string::npos : doc.find('<', at + 6);
        if (at == std::string::npos) {
            return out;
        }
        size_t end = doc.find_first_of(" />", at + 1);
        *tag = doc.substr(at + 1, end - at - 1);
        size_t pos = end;
        for (;;) {
            size_t eq = doc.find("=\"", pos);
            if (eq == std::string::npos) {
                break;
            }
            size_t name_start = doc.rfind(' ', eq) + 1;
            size_t vend = doc.find('"', eq + 2);
            std::string name = doc.substr(name_start, eq - name_start);
            for (auto& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            out[name] = doc.substr(eq + 2, vend - eq - 2);
            pos = vend + 1;
        }
        return out;
    }

    std::optional<uint64_t> expr(std::string s) {
        std::string t;
        for (char c : s) {
            if (c != '.') {
                t += c;
            }
        }
        uint64_t base = 0;
        size_t pos = 0;
        if (t.rfind("NUM_DISK_SECTORS", 0) == 0) {
            base = d.config_.disk_sectors;
            pos = 16;
        } else {
            char* e = nullptr;
            base = std::strtoull(t.c_str(), &e, 10);
            pos = static_cast<size_t>(e - t.c_str());
            if (pos == 0) {
                return std::nullopt;
            }
        }
        if (pos < t.size()) {
            char op = t[pos];
            uint64_t rhs = std::strtoull(t.c_str() + pos + 1, nullptr, 10);
            base = op == '-' ? base - rhs : base + rhs;
        }
        if (base > d.config_.disk_sectors) {
            log("Parsed value exceeds size of partition in sectors");
            return std::nullopt;
        }
        return base;
    }

    void store(uint64_t sector, const uint8_t* data, size_t n) {
        std::memcpy(disk.data() + sector * 512, data, n);
        if (d.config_.corrupt_storage) {
            disk[sector * 512] ^= 0x01;
        }
    }

    void program(std::map<std::string, std::string>& a) {
        auto start = expr(a["start_sector"]);
        uint64_t num = std::strtoull(a["num_partition_sectors"].c_str(), nullptr, 10);
        if (!start || *start + num > d.config_.disk_sectors) {
            log("Failed to parse start sector");
            respond(false);
            return;
        }
        log("start " + std::to_string(*start) + ", num " + std::to_string(num));
        respond(true, {{"rawmode", "true"}});
        uint64_t chunk = max_payload / 512, sector = *start, counter = 0;
        long index = 0;
        bool status = true;
        while (num > 0) {
            uint64_t want = std::min(num, chunk);
            if (validated_read(want * 512) != 0) {
                log("Encountered RAW data transport error in validation mode.");
                return;
            }
            if (packet.size() > want * 512 || packet.size() % 512) {
                continue;
            }
            uint64_t got = packet.size() / 512;
            if (status) {
                if (index == d.config_.fail_write_at_chunk) {
                    log("Write failed Sector " + std::to_string(sector) + ", Errno 5");
                    status = false;
                } else {
                    if (!skip_write) {
                        store(sector, packet.data(), packet.size());
                    }
                    sector += got;
                }
            }
            ++index;
            num -= got;
            if (ack_every && ++counter == ack_every) {
                respond(status);
                counter = 0;
            }
        }
        log("Finished sector address " + std::to_string(sector));
        respond(status, {{"rawmode", "false"}});
    }

    void run_command() {
        if (validated_read(std::min<uint64_t>(max_payload, 4096)) != 0) {
            return;
        }
        std::string doc(packet.begin(), packet.end());
        std::string tag;
        auto a = attrs(doc, &tag);
        if (doc.rfind("<?xml", 0) != 0 || tag.empty()) {
            log("XML (" + std::to_string(doc.size()) + " bytes) not validated");
            respond(false);
        } else if (tag == "configure") {
            skip_write = a["skipwrite"] == "1";
            ack_every = std::strtoull(a["ackrawdataeverynumpackets"].c_str(), nullptr, 10);
            bool ok = true;
            if (a.count("maxpayloadsizetotargetinbytes")) {
                uint64_t v = std::strtoull(a["maxpayloadsizetotargetinbytes"].c_str(), nullptr, 10);
                if (v == 0 || v > 16384) {
                    ok = false;
                } else {
                    max_payload = v;
                }
            }
            if (a.count("maxdigesttablesizeinbytes")) {
                uint64_t v = std::strtoull(a["maxdigesttablesizeinbytes"].c_str(), nullptr, 10);
                if (v >= 64 && v <= 8192) {
                    hashes_per_table = v / 32;
                } else if (v != 0) {
                    ok = false;
                }
            }
            log("logbuf@0x08600000 vorl@0x08601000");
            respond(ok, {{"MinVersionSupported", "1"},
                         {"MemoryName", "eMMC"},
                         {"MaxPayloadSizeFromTargetInBytes", "4096"},
                         {"MaxPayloadSizeToTargetInBytes", std::to_string(max_payload)},
                         {"MaxPayloadSizeToTargetInBytesSupported", "16384"},
                         {"MaxXMLSizeInBytes", "4096"},
                         {"Version", "1"},
                         {"TargetName", "8953"}});
        } else if (tag == "program") {
            program(a);
        } else if (tag == "read" || tag == "getsha256digest" || tag == "getcrc16digest") {
            auto start = expr(a["start_sector"]);
            uint64_t num = std::strtoull(a["num_partition_sectors"].c_str(), nullptr, 10);
            if (!start || *start + num > d.config_.disk_sectors) {
                log("Failed to parse start sector");
                respond(false);
            } else if (tag == "read") {
                respond(true, {{"rawmode", "true"}});
                uint64_t chunk = max_payload / 512;
                for (uint64_t s = *start; s < *start + num; s += chunk) {
                    uint64_t n = std::min(chunk, *start + num - s);
                    send_raw('D', disk.data() + s * 512, n * 512);
                }
                log("Finished sector address " + std::to_string(*start + num));
                respond(true, {{"rawmode", "false"}});
            } else if (tag == "getcrc16digest") {
                char b[16];
                std::snprintf(b, sizeof b, "%04X", crc16(disk.data() + *start * 512, num * 512));
                log(std::string("Digest ") + b);
                respond(true);
            } else {
                Digest h = sha256(disk.data() + *start * 512, num * 512);
                log("Digest " + hex(h.data()));
                respond(true);
            }
        } else if (tag == "patch") {
            if (strcasecmp(a["filename"].c_str(), "DISK") != 0) {
                return;
            }
            auto sector = expr(a["start_sector"]);
            uint64_t off = std::strtoull(a["byte_offset"].c_str(), nullptr, 10);
            uint64_t size = std::strtoull(a["size_in_bytes"].c_str(), nullptr, 10);
            std::string v = a["value"];
            uint64_t value = 0;
            if (v.rfind("CRC32(", 0) == 0) {
                size_t comma = v.find(',');
                auto from = expr(v.substr(6, comma - 6));
                uint64_t len = std::strtoull(v.c_str() + comma + 1, nullptr, 10);
                if (!from || len > 16384) {
                    respond(false);
                    return;
                }
                value = crc32(disk.data() + *from * 512, len);
            } else if (auto e = expr(v)) {
                value = *e;
            } else {
                respond(false);
                return;
            }
            if (!sector || off + size > 512 || size > 8) {
                respond(false);
                return;
            }
            for (uint64_t i = 0; i < size; ++i) {
                disk[*sector * 512 + off + i] = static_cast<uint8_t>(value >> (8 * i));
            }
            char b[64];
            std::snprintf(b, sizeof b, "Patched sector %llu with %08X",
                          static_cast<unsigned long long>(*sector), static_cast<unsigned>(value));
            log(b);
            respond(true);
        } else if (tag == "getstorageinfo") {
            log("num_partition_sectors=" + std::to_string(d.config_.disk_sectors));
            respond(true);
        } else if (tag == "power") {
            respond(true);
            if (strcasecmp(a["value"].c_str(), "reset") == 0) {
                send_raw('S', "reset", 5);
                ++d.resets_;
                reset_validation(false);
                max_payload = 16384;
                banner = false;
            } else {
                send_raw('S', "poweroff", 8);
                throw Stop{};
            }
            return;
        } else if (tag == "nop" || tag == "setbootablestoragedrive" || tag == "erase") {
            respond(true);
        } else {
            log("WARNING: Ignoring unrecognized tag '" + tag + "'. Continuing.");
            respond(true);
        }
        if (!banner) {
            banner = true;
            log("logbuf@0x08600000 vorl@0x08601000");
        }
    }
};

FakeDevice::FakeDevice(FakeDeviceConfig config) : config_(config) {
    ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_);
    int size = 256 * 1024;
    setsockopt(fds_[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    impl_ = new Impl(*this, fds_[1]);
    thread_ = std::thread([this] { serve(); });
}

FakeDevice::~FakeDevice() {
    // Wakes the device thread wherever it waits.
    ::shutdown(fds_[1], SHUT_RDWR);
    if (fds_[0] >= 0) {
        ::close(fds_[0]);
    }
    join();
    if (fds_[1] >= 0) {
        ::close(fds_[1]);
    }
    delete impl_;
}

int FakeDevice::host_fd() {
    int fd = fds_[0];
    fds_[0] = -1;
    return fd;
}

void FakeDevice::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FakeDevice::serve() {
    try {
        for (;;) {
            impl_->run_command();
        }
    } catch (const Stop&) {
    }
    ::shutdown(fds_[1], SHUT_RDWR);
}

std::vector<uint8_t> FakeDevice::disk() const {
    std::lock_guard<std::mutex> l(mutex_);
    return impl_->disk;
}

std::vector<std::string> FakeDevice::logs() const {
    std::lock_guard<std::mutex> l(mutex_);
    return impl_->logs;
}

}  // namespace flash::testing
