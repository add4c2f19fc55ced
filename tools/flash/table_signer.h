// Signed digest tables: the hash-segment header, the table of 32-byte digests as the image's
// code, an RSA signature and the certificate chain, in the one packet that opens a session.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace flash {

using Digest = std::array<uint8_t, 32>;

Digest sha256(const uint8_t* data, size_t size);

// The digest as 64 hexadecimal digits.
std::string hex(const Digest& d, bool upper = true);

enum class HeaderForm { eighty, forty };

// Hash-segment header facts. Words are 32-bit little-endian, counted from 0.
struct HeaderLayout {
    static constexpr uint32_t kEightyMagic = 0x73d71034;
    static constexpr size_t kEightySize = 80;
    static constexpr size_t kFortySize = 40;
    // 80-byte form: magic in word 1; code base 5, code size 8, signature 9/10, chain 11/12.
    // 40-byte form: code base 2, code size 5, signature 6/7, chain 8/9.
    // Code base is from the header start; signature and chain offsets from the code base.
    size_t size, magic_word, base_word, code_size_word, sig_word, sig_size_word, chain_word,
        chain_size_word;
    static HeaderLayout of(HeaderForm form);
};

// A device never takes a signed table longer than this, whatever the payload size.
constexpr size_t kMaxSignedTable = 12288;
constexpr size_t kMaxTableDigests = 256;
constexpr uint32_t kTableSwType = 3;

struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct Authority {
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key;
    std::vector<std::vector<uint8_t>> chain;  // DER certificates, attestation first, root last
    uint64_t sw_id = 0;                       // low word software type, high word version
    uint64_t hw_id = 0;                       // the device's expected hardware identity
    int hash_alg = 0;                         // 2 SHA-256, otherwise SHA-1, as the device reads it
    HeaderForm form = HeaderForm::eighty;

    size_t chain_bytes() const;
    size_t signature_bytes() const;
    // Packet size of a signed table holding `digests` digests.
    size_t table_size(size_t digests) const;
    // Most digests a signed table can hold within `limit` bytes.
    size_t max_digests(size_t limit) const;
};

// The attestation fields the device reads from the attestation certificate's subject.
struct AttestFields {
    std::optional<uint64_t> sw_id, hw_id;
    int hash_alg = 0;
};
AttestFields read_attest_fields(const std::vector<uint8_t>& der_certificate);

// Loads a PEM private key and DER (or PEM) certificates, attestation first. SW_ID, HW_ID and the
// hash algorithm come from the attestation certificate unless overridden later by the caller.
std::optional<Authority> load_authority(const std::string& key_path,
                                        const std::vector<std::string>& cert_paths,
                                        std::string* error);

// The digest that the signature covers: D = hash(header || code); inner = hash(SW_ID bytes
// XOR 0x36 || D); outer = hash(HW_ID bytes XOR 0x5c || inner), identities as big-endian bytes.
std::vector<uint8_t> table_signature_digest(const uint8_t* header, size_t header_size,
                                            const uint8_t* code, size_t code_size, uint64_t sw_id,
                                            uint64_t hw_id, int hash_alg);

std::optional<std::vector<uint8_t>> build_signed_table(const Authority& authority,
                                                       const std::vector<Digest>& digests,
                                                       std::string* error);

}  // namespace flash
