#include "programmer/security/x509.h"

#include "programmer/security/bytes_equal.h"
#include "programmer/security/der.h"

namespace {

constexpr int ok = 0;
constexpr int e_overrun = 1;
constexpr int e_malformed = 3;
constexpr int e_null = 8;
constexpr int e_unsupported = 9;

struct oid {
    const uint8_t* bytes;
    uint32_t len;
};

constexpr uint8_t oid_md5_rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04};
constexpr uint8_t oid_md2_rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02};
constexpr uint8_t oid_sha1_rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
constexpr uint8_t oid_sha256_rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
constexpr uint8_t oid_rsa_encryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
constexpr uint8_t oid_key_purpose_prefix[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03};

// Certificate extensions live under 2.5.29; the last byte names them.
constexpr uint8_t ext_subject_key_id = 0x0E;
constexpr uint8_t ext_key_usage = 0x0F;
constexpr uint8_t ext_subject_alt_name = 0x11;
constexpr uint8_t ext_basic_constraints = 0x13;
constexpr uint8_t ext_name_constraints = 0x1E;
constexpr uint8_t ext_certificate_policies = 0x20;
constexpr uint8_t ext_authority_key_id = 0x23;
constexpr uint8_t ext_policy_constraints = 0x24;
constexpr uint8_t ext_ext_key_usage = 0x25;

bool oid_is(const der_cursor& c, const uint8_t* bytes, uint32_t len) {
    return c.remaining == len && sec_bytes_equal(c.pos, bytes, len);
}

template <uint32_t N>
bool oid_is(const der_cursor& c, const uint8_t (&bytes)[N]) {
    return oid_is(c, bytes, N);
}

// Reads an element that must carry `want`.
[[nodiscard]] int expect(der_cursor* c, uint32_t want, der_cursor* content,
                         const uint8_t** start = nullptr) {
    uint32_t tag;
    if (der_next(c, &tag, content, start) != 0 || tag != want) {
        return e_malformed;
    }
    return ok;
}

bool next_is(const der_cursor* c, uint32_t want) {
    uint32_t tag;
    return der_peek_tag(c, &tag) == 0 && tag == want;
}

// The content of a BIT STRING: the unused-bits count is at most 7, and 0 when nothing follows.
int check_bit_string(const der_cursor& c) {
    if (c.remaining == 0 || c.pos[0] > 7 || (c.remaining == 1 && c.pos[0] != 0)) {
        return e_malformed;
    }
    return ok;
}

x509_bytes strip_zeros(const uint8_t* p, uint32_t len) {
    while (len > 0 && *p == 0) {
        ++p;
        --len;
    }
    return {p, len};
}

int parse_algorithm(der_cursor* c, uint32_t* code) {
    der_cursor seq, id;
    if (expect(c, der_sequence, &seq) != ok || expect(&seq, der_oid, &id) != ok) {
        return e_malformed;
    }
    if (oid_is(id, oid_md5_rsa)) {
        *code = x509_alg_md5_rsa;
    } else if (oid_is(id, oid_md2_rsa)) {
        *code = x509_alg_md2_rsa;
    } else if (oid_is(id, oid_sha1_rsa)) {
        *code = x509_alg_sha1_rsa;
    } else if (oid_is(id, oid_sha256_rsa)) {
        *code = x509_alg_sha256_rsa;
    } else {
        *code = x509_alg_other;
    }
    return ok;  // parameters are not looked at
}

int parse_name_content(der_cursor content, x509_name* name) {
    name->ptr = content.pos;
    name->len = content.remaining;
    name->rdn_count = 0;
    while (!der_at_end(&content)) {
        der_cursor set, atv, type, value;
        uint32_t tag;
        if (expect(&content, der_set, &set) != ok || expect(&set, der_sequence, &atv) != ok ||
            !der_at_end(&set) || expect(&atv, der_oid, &type) != ok ||
            der_next(&atv, &tag, &value) != 0 || !der_at_end(&atv)) {
            return e_malformed;
        }
        ++name->rdn_count;
    }
    return ok;
}

int parse_name(der_cursor* c, x509_name* name) {
    der_cursor content;
    if (expect(c, der_sequence, &content) != ok) {
        return e_malformed;
    }
    return parse_name_content(content, name);
}

bool starts_with(const uint8_t* p, uint32_t left, const char* text) {
    uint32_t i = 0;
    for (; text[i] != 0; ++i) {
        if (i >= left || p[i] != static_cast<uint8_t>(text[i])) {
            return false;
        }
    }
    return true;
}

// Sixteen characters of upper-case hexadecimal; the first other character ends the number and
// the digits before it keep their places from the most significant end.
uint64_t read_hex16(const uint8_t* p) {
    uint64_t value = 0;
    for (uint32_t j = 0; j < 16; ++j) {
        uint32_t digit;
        if (p[j] >= '0' && p[j] <= '9') {
            digit = p[j] - '0';
        } else if (p[j] >= 'A' && p[j] <= 'F') {
            digit = p[j] - 'A' + 10;
        } else {
            break;
        }
        value |= uint64_t{digit} << (60 - 4 * j);
    }
    return value;
}

// Each entry reads "NN <16 hex digits> NAME"; the scan never looks past the subject's content.
void scan_attestation(const x509_name& subject, secboot_attest_fields* attest) {
    const uint8_t* p = subject.ptr;
    const uint32_t len = subject.len;
    for (uint32_t i = 0; i < len; ++i) {
        const uint32_t left = len - i;
        if (i >= 17 && starts_with(p + i, left, "CRASH_DUMP")) {
            attest->crash_dump = read_hex16(p + i - 17);
        } else if (i > 16 && left >= 5 && starts_with(p + i, left, "DEBUG")) {
            attest->debug = read_hex16(p + i - 17);
        } else if (i > 16 && left >= 5 && starts_with(p + i, left, "SW_ID")) {
            attest->sw_id = read_hex16(p + i - 17);
        } else if (i > 16 && left >= 5 && starts_with(p + i, left, "HW_ID")) {
            attest->hw_id = read_hex16(p + i - 17);
        } else if (starts_with(p + i, left, "SHA1")) {
            attest->hash_algorithm = 1;
        } else if (starts_with(p + i, left, "SHA256")) {
            attest->hash_algorithm = 2;
        }
    }
}

int two_digits(const uint8_t* p, uint32_t* out) {
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') {
        return e_malformed;
    }
    *out = (p[0] - '0') * 10u + (p[1] - '0');
    return ok;
}

int parse_time(der_cursor* c, x509_time* t) {
    uint32_t tag;
    der_cursor v;
    if (der_next(c, &tag, &v) != 0) {
        return e_malformed;
    }
    const uint8_t* p = v.pos;
    uint32_t year;
    if (tag == der_utc_time && v.remaining == 13) {
        if (two_digits(p, &year) != ok) {
            return e_malformed;
        }
        year += year < 50 ? 2000 : 1900;
        p += 2;
    } else if (tag == der_generalized_time && v.remaining == 15) {
        uint32_t century;
        if (two_digits(p, &century) != ok || two_digits(p + 2, &year) != ok) {
            return e_malformed;
        }
        year += century * 100;
        p += 4;
    } else {
        return e_malformed;
    }
    uint32_t f[5];
    for (int i = 0; i < 5; ++i) {
        if (two_digits(p + 2 * i, &f[i]) != ok) {
            return e_malformed;
        }
    }
    if (p[10] != 'Z') {
        return e_malformed;
    }
    t->raw = {v.pos, v.remaining};
    t->seconds = x509_time_to_seconds(year, f[0], f[1], f[2], f[3], f[4]);
    return ok;
}

int parse_public_key(der_cursor* c, x509_cert* cert) {
    der_cursor spki, alg, id, bits;
    if (expect(c, der_sequence, &spki) != ok || expect(&spki, der_sequence, &alg) != ok ||
        expect(&alg, der_oid, &id) != ok || expect(&spki, der_bit_string, &bits) != ok ||
        !der_at_end(&spki) || check_bit_string(bits) != ok) {
        return e_malformed;
    }
    if (!oid_is(id, oid_rsa_encryption)) {
        cert->public_key.type = x509_key_other;
        return e_unsupported;
    }
    cert->public_key.type = x509_key_rsa;
    der_cursor key, seq, n, e;
    der_init(&key, bits.pos + 1, bits.remaining - 1);
    if (expect(&key, der_sequence, &seq) != ok || !der_at_end(&key) ||
        expect(&seq, der_integer, &n) != ok || expect(&seq, der_integer, &e) != ok ||
        !der_at_end(&seq)) {
        return e_malformed;
    }
    cert->public_key.modulus = strip_zeros(n.pos, n.remaining);
    cert->public_key.exponent = strip_zeros(e.pos, e.remaining);
    if (cert->public_key.modulus.len == 0 || cert->public_key.exponent.len == 0) {
        return e_malformed;
    }
    if (cert->public_key.modulus.len > x509_max_key_bytes ||
        cert->public_key.exponent.len > x509_max_exponent_bytes) {
        return e_unsupported;
    }
    return ok;
}

int parse_boolean(der_cursor* c, uint8_t* value) {
    der_cursor v;
    if (expect(c, der_boolean, &v) != ok || v.remaining != 1) {
        return e_malformed;
    }
    *value = v.pos[0] != 0 ? 1 : 0;
    return ok;
}

// GeneralNames: the directory name is the only form that is read.
int parse_general_names(der_cursor names, x509_name* directory, bool* found) {
    while (!der_at_end(&names)) {
        uint32_t tag;
        der_cursor gn;
        if (der_next(&names, &tag, &gn) != 0) {
            return e_malformed;
        }
        if (tag == 0xA4) {
            if (parse_name(&gn, directory) != ok || !der_at_end(&gn)) {
                return e_malformed;
            }
            *found = true;
        }
    }
    return ok;
}

int parse_authority_key_id(der_cursor value, x509_cert* cert) {
    der_cursor seq;
    if (expect(&value, der_sequence, &seq) != ok || !der_at_end(&value)) {
        return e_malformed;
    }
    auto& aki = cert->authority_key_id;
    aki.present = 1;
    der_cursor part;
    if (next_is(&seq, 0x80)) {
        if (expect(&seq, 0x80, &part) != ok) {
            return e_malformed;
        }
        aki.key_id = {part.pos, part.remaining};
    }
    if (next_is(&seq, 0xA1)) {
        if (expect(&seq, 0xA1, &part) != ok) {
            return e_malformed;
        }
        bool found = false;
        if (parse_general_names(part, &aki.issuer, &found) != ok) {
            return e_malformed;
        }
    }
    if (next_is(&seq, 0x82)) {
        if (expect(&seq, 0x82, &part) != ok) {
            return e_malformed;
        }
        aki.serial = {part.pos, part.remaining};
    }
    return der_at_end(&seq) ? ok : e_malformed;
}

int parse_key_usage(der_cursor value, x509_cert* cert) {
    der_cursor bits;
    if (expect(&value, der_bit_string, &bits) != ok || !der_at_end(&value) ||
        check_bit_string(bits) != ok || bits.remaining < 2) {
        return e_malformed;
    }
    uint32_t v = uint32_t{bits.pos[1]} << 1;
    if (bits.remaining >= 3) {
        v |= bits.pos[2] >> 7;
    }
    cert->key_usage.present = 1;
    cert->key_usage.value = v;
    return ok;
}

int parse_ext_key_usage(der_cursor value, x509_cert* cert) {
    der_cursor seq;
    if (expect(&value, der_sequence, &seq) != ok || !der_at_end(&value)) {
        return e_malformed;
    }
    cert->ext_key_usage.present = 1;
    while (!der_at_end(&seq)) {
        der_cursor id;
        if (expect(&seq, der_oid, &id) != ok) {
            return e_malformed;
        }
        constexpr uint32_t prefix = sizeof(oid_key_purpose_prefix);
        if (id.remaining == prefix + 1 && sec_bytes_equal(id.pos, oid_key_purpose_prefix, prefix) &&
            id.pos[prefix] < 32) {
            cert->ext_key_usage.purposes |= uint32_t{1} << id.pos[prefix];
        }
    }
    return ok;
}

int parse_basic_constraints(der_cursor value, x509_cert* cert) {
    der_cursor seq;
    if (expect(&value, der_sequence, &seq) != ok || !der_at_end(&value)) {
        return e_malformed;
    }
    auto& bc = cert->basic_constraints;
    bc.present = 1;
    if (next_is(&seq, der_boolean) && parse_boolean(&seq, &bc.ca) != ok) {
        return e_malformed;
    }
    if (next_is(&seq, der_integer)) {
        der_cursor n;
        if (expect(&seq, der_integer, &n) != ok || n.remaining != 1) {
            return e_malformed;
        }
        bc.path_len = n.pos[0];
    }
    return der_at_end(&seq) ? ok : e_malformed;
}

int parse_extension(der_cursor ext, x509_cert* cert) {
    der_cursor id, value;
    uint8_t critical = 0;
    if (expect(&ext, der_oid, &id) != ok) {
        return e_malformed;
    }
    if (next_is(&ext, der_boolean) && parse_boolean(&ext, &critical) != ok) {
        return e_malformed;
    }
    if (expect(&ext, der_octet_string, &value) != ok || !der_at_end(&ext)) {
        return e_malformed;
    }
    const bool standard = id.remaining == 3 && id.pos[0] == 0x55 && id.pos[1] == 0x1D;
    switch (standard ? id.pos[2] : 0) {
        case ext_authority_key_id:
            return critical ? e_malformed : parse_authority_key_id(value, cert);
        case ext_subject_key_id: {
            der_cursor ski;
            if (critical || expect(&value, der_octet_string, &ski) != ok || !der_at_end(&value)) {
                return e_malformed;
            }
            cert->subject_key_id.present = 1;
            cert->subject_key_id.value = {ski.pos, ski.remaining};
            return ok;
        }
        case ext_key_usage:
            return parse_key_usage(value, cert);
        case ext_ext_key_usage:
            return parse_ext_key_usage(value, cert);
        case ext_basic_constraints:
            return parse_basic_constraints(value, cert);
        case ext_subject_alt_name: {
            if (cert->subject.rdn_count != 0) {
                return ok;
            }
            der_cursor names;
            bool found = false;
            if (!critical || expect(&value, der_sequence, &names) != ok || !der_at_end(&value) ||
                parse_general_names(names, &cert->subject, &found) != ok) {
                return e_malformed;
            }
            return ok;
        }
        case ext_name_constraints:
        case ext_policy_constraints:
        case ext_certificate_policies:
            return ok;
        default:
            return critical ? e_malformed : ok;
    }
}

int parse_extensions(der_cursor* tbs, x509_cert* cert) {
    der_cursor wrapper, list;
    if (expect(tbs, 0xA3, &wrapper) != ok || expect(&wrapper, der_sequence, &list) != ok ||
        !der_at_end(&wrapper)) {
        return e_malformed;
    }
    cert->extensions_present = 1;
    while (!der_at_end(&list)) {
        der_cursor ext;
        if (expect(&list, der_sequence, &ext) != ok) {
            return e_malformed;
        }
        int r = parse_extension(ext, cert);
        if (r != ok) {
            return r;
        }
    }
    return ok;
}

int parse_unique_id(der_cursor* tbs, uint32_t tag, x509_bytes* out) {
    if (!next_is(tbs, tag)) {
        return ok;
    }
    der_cursor v;
    if (expect(tbs, tag, &v) != ok || check_bit_string(v) != ok) {
        return e_malformed;
    }
    *out = {v.pos, v.remaining};
    return ok;
}

int parse_tbs(der_cursor tbs, x509_cert* cert, secboot_attest_fields* attest) {
    if (next_is(&tbs, 0xA0)) {
        der_cursor wrapper, v;
        if (expect(&tbs, 0xA0, &wrapper) != ok || expect(&wrapper, der_integer, &v) != ok ||
            !der_at_end(&wrapper) || v.remaining != 1 || v.pos[0] > 2) {
            return e_malformed;
        }
        cert->version = v.pos[0];
    }
    der_cursor serial, validity;
    if (expect(&tbs, der_integer, &serial) != ok || serial.remaining == 0) {
        return e_malformed;
    }
    cert->serial = {serial.pos, serial.remaining};
    if (parse_algorithm(&tbs, &cert->tbs_algorithm) != ok ||
        parse_name(&tbs, &cert->issuer) != ok || expect(&tbs, der_sequence, &validity) != ok ||
        parse_time(&validity, &cert->not_before) != ok ||
        parse_time(&validity, &cert->not_after) != ok || !der_at_end(&validity) ||
        parse_name(&tbs, &cert->subject) != ok) {
        return e_malformed;
    }
    if (attest != nullptr) {
        scan_attestation(cert->subject, attest);
    }
    int r = parse_public_key(&tbs, cert);
    if (r != ok) {
        return r;
    }
    if (cert->version >= 1) {
        if (parse_unique_id(&tbs, 0x81, &cert->issuer_unique_id) != ok ||
            parse_unique_id(&tbs, 0x82, &cert->subject_unique_id) != ok) {
            return e_malformed;
        }
    }
    if (cert->version == 2 && next_is(&tbs, 0xA3)) {
        r = parse_extensions(&tbs, cert);
        if (r != ok) {
            return r;
        }
    }
    return der_at_end(&tbs) ? ok : e_malformed;
}

// Counts whole elements up to the 0xFF padding.
int count_elements(const uint8_t* area, uint32_t len, uint32_t* count) {
    der_cursor c;
    der_init(&c, area, len);
    *count = 0;
    while (!der_at_end(&c) && c.pos[0] != 0xFF) {
        if (*count == x509_max_elements || der_skip(&c, 1) != 0) {
            return e_malformed;
        }
        ++*count;
    }
    return ok;
}

// Steps past `count` whole elements of the area.
int skip_elements(const uint8_t** pos, uint32_t* remaining, uint32_t count) {
    der_cursor c;
    der_init(&c, *pos, *remaining);
    if (der_skip(&c, count) != 0) {
        return e_malformed;
    }
    *pos = c.pos;
    *remaining = c.remaining;
    return ok;
}

}  // namespace

bool x509_names_equal(const x509_name* a, const x509_name* b) {
    return a->len == b->len && sec_bytes_equal(a->ptr, b->ptr, a->len);
}

int x509_parse_cert(const uint8_t** pos, uint32_t* remaining, x509_cert* cert,
                    secboot_attest_fields* attest) {
    *cert = x509_cert{};
    cert->basic_constraints.path_len = -1;
    der_cursor area, whole, tbs;
    der_init(&area, *pos, *remaining);
    const uint8_t* start;
    const uint8_t* tbs_start;
    uint32_t tag;
    if (der_at_end(&area)) {
        return e_overrun;
    }
    if (der_peek_tag(&area, &tag) != 0 || tag != der_sequence) {
        return e_malformed;
    }
    if (der_next(&area, &tag, &whole, &start) != 0) {
        return e_overrun;
    }
    if (expect(&whole, der_sequence, &tbs, &tbs_start) != ok) {
        return e_malformed;
    }
    cert->cert = start;
    cert->cert_len = static_cast<uint32_t>(area.pos - start);
    cert->tbs_offset = static_cast<uint32_t>(tbs_start - start);
    cert->tbs_len = static_cast<uint32_t>(whole.pos - tbs_start);
    int r = parse_tbs(tbs, cert, attest);
    if (r != ok) {
        return r;
    }
    if (cert->tbs_algorithm > x509_alg_sha256_rsa) {
        return e_unsupported;
    }
    der_cursor sig;
    if (parse_algorithm(&whole, &cert->signature_algorithm) != ok) {
        return e_malformed;
    }
    if (cert->signature_algorithm > x509_alg_sha256_rsa) {
        return e_unsupported;
    }
    if (cert->signature_algorithm != cert->tbs_algorithm ||
        expect(&whole, der_bit_string, &sig) != ok || check_bit_string(sig) != ok ||
        !der_at_end(&whole)) {
        return e_malformed;
    }
    cert->signature_encoded_len = sig.remaining - 1;
    cert->signature = strip_zeros(sig.pos + 1, sig.remaining - 1);
    if (cert->signature.len > x509_max_key_bytes) {
        return e_unsupported;
    }
    *pos = area.pos;
    *remaining = area.remaining;
    return ok;
}

int x509_parse_chain(const uint8_t* area, uint32_t len, x509_chain* chain,
                     secboot_attest_fields* attest, uint32_t several_roots, uint32_t selected_root,
                     uint32_t root_count) {
    if (area == nullptr || chain == nullptr || attest == nullptr) {
        return e_null;
    }
    *chain = x509_chain{};
    *attest = secboot_attest_fields{};
    attest->debug = attest_debug_default;
    if (reinterpret_cast<uintptr_t>(area) + len < reinterpret_cast<uintptr_t>(area)) {
        return e_overrun;
    }
    uint32_t first_root = x509_max_certs + 1;  // never reached without several roots
    if (several_roots != 0) {
        uint32_t elements;
        if (len > x509_max_roots_area || count_elements(area, len, &elements) != ok ||
            root_count >= elements || root_count > x509_max_roots || selected_root >= root_count) {
            return e_malformed;
        }
        first_root = elements - root_count;
    } else if (len > x509_max_chain_area) {
        return e_overrun;
    }

    const uint8_t* pos = area;
    uint32_t remaining = len;
    for (uint32_t i = 0; i < x509_max_certs; ++i) {
        if (i == first_root) {
            chain->roots.ptr = pos;
            if (skip_elements(&pos, &remaining, selected_root) != ok) {
                return e_malformed;
            }
        }
        x509_cert* cert = &chain->certs[i];
        const uint8_t* cert_start = pos;
        int r = x509_parse_cert(&pos, &remaining, cert, i == 0 ? attest : nullptr);
        if (r != ok) {
            return r;
        }
        chain->count = i + 1;
        if (several_roots == 0) {
            chain->roots = {cert_start, cert->cert_len};
        }
        if (x509_names_equal(&cert->subject, &cert->issuer)) {
            break;
        }
    }
    if (chain->count < 2) {
        return e_overrun;
    }
    if (several_roots != 0) {
        if (chain->roots.ptr == nullptr ||
            skip_elements(&pos, &remaining, root_count - selected_root - 1) != ok) {
            return e_malformed;
        }
        chain->roots.len = static_cast<uint32_t>(pos - chain->roots.ptr);
    }
    for (uint32_t i = 0; i < remaining; ++i) {
        if (pos[i] != 0xFF) {
            return e_overrun;
        }
    }
    return ok;
}

int x509_check_chain(const x509_chain* chain, uint32_t required_key_usage) {
    if (chain == nullptr || chain->count < 2 || chain->count > x509_max_certs) {
        return e_malformed;
    }
    const x509_cert* c = chain->certs;
    if (c[0].extensions_present &&
        (c[0].key_usage.value & required_key_usage) != required_key_usage) {
        return e_malformed;
    }
    for (uint32_t i = 1; i < chain->count; ++i) {
        if (c[i].basic_constraints.present && c[i].basic_constraints.path_len >= 0 &&
            c[i].basic_constraints.path_len < static_cast<int32_t>(i) - 1) {
            return e_malformed;
        }
    }
    for (uint32_t i = 0; i + 1 < chain->count; ++i) {
        const x509_cert& child = c[i];
        const x509_cert& issuer = c[i + 1];
        if (!x509_names_equal(&issuer.subject, &child.issuer)) {
            return e_malformed;
        }
        const auto& aki = child.authority_key_id;
        if (aki.present) {
            if (aki.key_id.ptr != nullptr && issuer.subject_key_id.present &&
                (aki.key_id.len != issuer.subject_key_id.value.len ||
                 !sec_bytes_equal(aki.key_id.ptr, issuer.subject_key_id.value.ptr,
                                  aki.key_id.len))) {
                return e_malformed;
            }
            if (aki.serial.ptr != nullptr &&
                (aki.serial.len != issuer.serial.len ||
                 !sec_bytes_equal(aki.serial.ptr, issuer.serial.ptr, aki.serial.len))) {
                return e_malformed;
            }
            if (aki.issuer.ptr != nullptr && !x509_names_equal(&aki.issuer, &issuer.issuer)) {
                return e_malformed;
            }
        }
        if (issuer.key_usage.present &&
            (issuer.key_usage.value & x509_ku_key_cert_sign) != x509_ku_key_cert_sign) {
            return e_malformed;
        }
        // An issuer that says it is no authority signs nothing; one that says nothing may.
        if (issuer.basic_constraints.present && !issuer.basic_constraints.ca) {
            return e_malformed;
        }
    }
    return ok;
}

uint32_t x509_time_to_seconds(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                              uint32_t minute, uint32_t second) {
    static constexpr uint32_t days_before[12] = {0,   31,  59,  90,  120, 151,
                                                 181, 212, 243, 273, 304, 334};
    static constexpr uint32_t month_days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 ||
        day > month_days[month - 1] || hour > 23 || minute > 59 || second > 59) {
        return 0;
    }
    if (month == 2 && day == 29 && year % 4 != 0) {
        return 0;
    }
    if (year == 1980 && month == 1 && day < 6) {
        return 0;
    }
    uint32_t days = 365 * year + (year - 1977) / 4 - 722700 + days_before[month - 1] +
                    ((month > 2 && year % 4 == 0) ? 1 : 0) + day - 6;
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
}
