#include "tools/flash/testing/test_authority.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace flash::testing {

namespace {

EVP_PKEY* make_key() {
    EVP_PKEY* k = EVP_RSA_gen(2048);
    if (!k) {
        throw std::runtime_error("RSA key generation failed");
    }
    return k;
}

std::string ou_entry(int n, uint64_t v, const char* name) {
    char b[64];
    std::snprintf(b, sizeof b, "%02d %016llX %s", n, static_cast<unsigned long long>(v), name);
    return b;
}

X509* make_cert(EVP_PKEY* key, EVP_PKEY* issuer_key, X509* issuer, const char* cn,
                const std::vector<std::string>& ous, long serial, bool ca) {
    X509* c = X509_new();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), 0);
    X509_gmtime_adj(X509_getm_notAfter(c), 3600L * 24 * 365 * 10);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    for (const auto& ou : ous) {
        X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(ou.c_str()), -1, -1, 0);
    }
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                               -1, -1, 0);
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, issuer ? issuer : c, c, nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
        X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        X509_add_ext(c, e, -1);
        X509_EXTENSION_free(e);
    };
    add(NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
    add(NID_key_usage, ca ? "keyCertSign" : "digitalSignature");
    X509_sign(c, issuer_key, EVP_sha256());
    return c;
}

void write_der(X509* c, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    i2d_X509_fp(f, c);
    std::fclose(f);
}

}  // namespace

// The folders made in this process, removed when it ends.
struct Folders {
    std::vector<std::string> dirs;
    ~Folders() {
        for (const auto& d : dirs) {
            std::filesystem::remove_all(d);
        }
    }
};

const TestAuthority& test_authority(uint64_t sw_id, uint64_t hw_id) {
    static Folders folders;
    static std::map<std::pair<uint64_t, uint64_t>, TestAuthority> made;
    auto it = made.find({sw_id, hw_id});
    if (it != made.end()) {
        return it->second;
    }
    char tmpl[] = "/tmp/flash-authority-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    folders.dirs.push_back(dir);
    EVP_PKEY* root_key = make_key();
    EVP_PKEY* ca_key = make_key();
    EVP_PKEY* att_key = make_key();
    X509* root = make_cert(root_key, root_key, nullptr, "Test Root", {}, 1, true);
    X509* ca = make_cert(ca_key, root_key, root, "Test CA", {}, 2, true);
    X509* att = make_cert(att_key, ca_key, ca, "Test Attestation",
                          {ou_entry(1, sw_id, "SW_ID"), ou_entry(2, hw_id, "HW_ID"),
                           ou_entry(4, 0, "DEBUG"), "07 0000 SHA256"},
                          3, false);
    TestAuthority t;
    t.sw_id = sw_id;
    t.hw_id = hw_id;
    t.key_path = dir + "/attest.key";
    FILE* f = std::fopen(t.key_path.c_str(), "wb");
    PEM_write_PrivateKey(f, att_key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    t.cert_paths = {dir + "/attest.der", dir + "/ca.der", dir + "/root.der"};
    write_der(att, t.cert_paths[0]);
    write_der(ca, t.cert_paths[1]);
    write_der(root, t.cert_paths[2]);
    int len = i2d_X509(root, nullptr);
    std::vector<uint8_t> der(static_cast<size_t>(len));
    unsigned char* p = der.data();
    i2d_X509(root, &p);
    t.root_hash = sha256(der.data(), der.size());
    X509_free(root);
    X509_free(ca);
    X509_free(att);
    EVP_PKEY_free(root_key);
    EVP_PKEY_free(ca_key);
    EVP_PKEY_free(att_key);
    return made.emplace(std::make_pair(sw_id, hw_id), std::move(t)).first->second;
}

Authority load_test_authority(const TestAuthority& t) {
    std::string error;
    auto a = load_authority(t.key_path, t.cert_paths, &error);
    if (!a) {
        throw std::runtime_error(error);
    }
    return std::move(*a);
}

}  // namespace flash::testing
