#include "tools/flash/table_signer.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace flash {

std::string hex(const Digest& d, bool upper) {
    std::string s;
    char b[3];
    for (uint8_t v : d) {
        std::snprintf(b, sizeof b, upper ? "%02X" : "%02x", v);
        s += b;
    }
    return s;
}

Digest sha256(const uint8_t* data, size_t size) {
    Digest d;
    SHA256(data, size, d.data());
    return d;
}

HeaderLayout HeaderLayout::of(HeaderForm form) {
    if (form == HeaderForm::eighty) {
        return {kEightySize, 1, 5, 8, 9, 10, 11, 12};
    }
    return {kFortySize, 1, 2, 5, 6, 7, 8, 9};
}

size_t Authority::chain_bytes() const {
    size_t n = 0;
    for (const auto& c : chain) {
        n += c.size();
    }
    return n;
}

size_t Authority::signature_bytes() const {
    return key ? static_cast<size_t>(EVP_PKEY_get_size(key.get())) : 0;
}

size_t Authority::table_size(size_t digests) const {
    return HeaderLayout::of(form).size + digests * 32 + signature_bytes() + chain_bytes();
}

size_t Authority::max_digests(size_t limit) const {
    size_t fixed = table_size(0);
    if (limit <= fixed) {
        return 0;
    }
    return std::min((limit - fixed) / 32, kMaxTableDigests);
}

namespace {

std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint64_t parse_hex16(const std::string& s) {
    // Sixteen hexadecimal digits, upper case, as the device reads them.
    uint64_t v = 0;
    for (size_t i = 0; i < 16 && i < s.size(); ++i) {
        char c = s[i];
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) {
            break;
        }
        v |= static_cast<uint64_t>(d) << (60 - 4 * i);
    }
    return v;
}

void put_be64_xor(uint8_t* out, uint64_t v, uint8_t pad) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>(v >> (56 - 8 * i)) ^ pad;
    }
}

void put32(std::vector<uint8_t>& buf, size_t word, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        buf[word * 4 + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

std::string openssl_error() {
    unsigned long e = ERR_get_error();
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

}  // namespace

AttestFields read_attest_fields(const std::vector<uint8_t>& der) {
    AttestFields f;
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!cert) {
        return f;
    }
    X509_NAME* subject = X509_get_subject_name(cert);
    for (int i = 0; i < X509_NAME_entry_count(subject); ++i) {
        X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, i);
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) != NID_organizationalUnitName) {
            continue;
        }
        ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
        std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                         static_cast<size_t>(ASN1_STRING_length(data)));
        // "NN HHHHHHHHHHHHHHHH NAME"
        if (text.size() >= 20 && text[2] == ' ' && text[19] == ' ') {
            std::string name = text.substr(20);
            uint64_t value = parse_hex16(text.substr(3, 16));
            if (name == "SW_ID") {
                f.sw_id = value;
            } else if (name == "HW_ID") {
                f.hw_id = value;
            }
        }
        if (text.find("SHA256") != std::string::npos) {
            f.hash_alg = 2;
        } else if (text.find("SHA1") != std::string::npos && f.hash_alg == 0) {
            f.hash_alg = 1;
        }
    }
    X509_free(cert);
    return f;
}

std::optional<Authority> load_authority(const std::string& key_path,
                                        const std::vector<std::string>& cert_paths,
                                        std::string* error) {
    Authority a;
    FILE* kf = std::fopen(key_path.c_str(), "rb");
    if (!kf) {
        *error = "cannot open key " + key_path;
        return std::nullopt;
    }
    a.key.reset(PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr));
    std::fclose(kf);
    if (!a.key || EVP_PKEY_get_base_id(a.key.get()) != EVP_PKEY_RSA) {
        *error = "not an RSA private key in PEM form: " + key_path;
        return std::nullopt;
    }
    if (cert_paths.size() < 2 || cert_paths.size() > 3) {
        *error = "the certificate chain must have two or three certificates";
        return std::nullopt;
    }
    for (const auto& path : cert_paths) {
        auto bytes = read_file(path);
        if (!bytes) {
            *error = "cannot read certificate " + path;
            return std::nullopt;
        }
        const unsigned char* p = bytes->data();
        X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes->size()));
        if (!cert) {
            BIO* bio = BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size()));
            cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
        }
        if (!cert) {
            *error = "not a certificate: " + path;
            return std::nullopt;
        }
        int len = i2d_X509(cert, nullptr);
        std::vector<uint8_t> der(static_cast<size_t>(len));
        unsigned char* out = der.data();
        i2d_X509(cert, &out);
        X509_free(cert);
        a.chain.push_back(std::move(der));
    }
    AttestFields f = read_attest_fields(a.chain.front());
    if (!f.sw_id || !f.hw_id) {
        *error = "the attestation certificate carries no SW_ID or HW_ID";
        return std::nullopt;
    }
    a.sw_id = *f.sw_id;
    a.hw_id = *f.hw_id;
    a.hash_alg = f.hash_alg;
    return a;
}

std::vector<uint8_t> table_signature_digest(const uint8_t* header, size_t header_size,
                                            const uint8_t* code, size_t code_size, uint64_t sw_id,
                                            uint64_t hw_id, int hash_alg) {
    const EVP_MD* md = hash_alg == 2 ? EVP_sha256() : EVP_sha1();
    unsigned int len = 0;
    std::vector<uint8_t> d(EVP_MAX_MD_SIZE);
    auto hash2 = [&](const uint8_t* a, size_t an, const uint8_t* b, size_t bn) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, a, an);
        EVP_DigestUpdate(ctx, b, bn);
        EVP_DigestFinal_ex(ctx, d.data(), &len);
        EVP_MD_CTX_free(ctx);
        return std::vector<uint8_t>(d.begin(), d.begin() + len);
    };
    std::vector<uint8_t> image = hash2(header, header_size, code, code_size);
    uint8_t id[8];
    put_be64_xor(id, sw_id, 0x36);
    std::vector<uint8_t> inner = hash2(id, 8, image.data(), image.size());
    put_be64_xor(id, hw_id, 0x5c);
    return hash2(id, 8, inner.data(), inner.size());
}

std::optional<std::vector<uint8_t>> build_signed_table(const Authority& a,
                                                       const std::vector<Digest>& digests,
                                                       std::string* error) {
    if (digests.empty() || digests.size() > kMaxTableDigests) {
        *error = "a signed table holds 1 to 256 digests";
        return std::nullopt;
    }
    const HeaderLayout h = HeaderLayout::of(a.form);
    const size_t code = digests.size() * 32;
    const size_t sig = a.signature_bytes();
    const size_t total = a.table_size(digests.size());
    // The device refuses anything shorter than the long header form, whichever form is used.
    if (total < HeaderLayout::kEightySize || total > kMaxSignedTable) {
        *error = "signed table of " + std::to_string(total) + " bytes does not fit";
        return std::nullopt;
    }
    std::vector<uint8_t> out(total, 0);
    if (a.form == HeaderForm::eighty) {
        put32(out, h.magic_word, HeaderLayout::kEightyMagic);
        put32(out, 2, 3);  // header version
    } else {
        put32(out, h.magic_word, 3);  // header version; anything but the long form's magic
    }
    put32(out, h.base_word, static_cast<uint32_t>(h.size));
    put32(out, a.form == HeaderForm::eighty ? 7 : 4,
          static_cast<uint32_t>(code + sig + a.chain_bytes()));  // image size
    put32(out, h.code_size_word, static_cast<uint32_t>(code));
    put32(out, h.sig_word, static_cast<uint32_t>(code));
    put32(out, h.sig_size_word, static_cast<uint32_t>(sig));
    put32(out, h.chain_word, static_cast<uint32_t>(code + sig));
    put32(out, h.chain_size_word, static_cast<uint32_t>(a.chain_bytes()));
    for (size_t i = 0; i < digests.size(); ++i) {
        std::memcpy(out.data() + h.size + 32 * i, digests[i].data(), 32);
    }
    std::vector<uint8_t> md = table_signature_digest(out.data(), h.size, out.data() + h.size, code,
                                                     a.sw_id, a.hw_id, a.hash_alg);
    // PKCS#1 block type 1 with no DigestInfo: the device compares the bare digest.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(a.key.get(), nullptr);
    size_t siglen = sig;
    bool ok = ctx && EVP_PKEY_sign_init(ctx) > 0 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
              EVP_PKEY_sign(ctx, out.data() + h.size + code, &siglen, md.data(), md.size()) > 0 &&
              siglen == sig;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) {
        *error = "signing failed: " + openssl_error();
        return std::nullopt;
    }
    size_t at = h.size + code + sig;
    for (const auto& c : a.chain) {
        std::memcpy(out.data() + at, c.data(), c.size());
        at += c.size();
    }
    return out;
}

}  // namespace flash
