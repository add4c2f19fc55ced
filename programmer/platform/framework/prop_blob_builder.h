// Builds a property blob from a description of its devices and records, at compile time for the
// image's built-in blob and at run time for tests. The layout: the six-word header, the device
// table, every device's record list (each ended by the end mark), then the name, string,
// byte-array and word-array sections.
#pragma once

#include <cstdint>

#include "programmer/platform/framework/props.h"

struct prop_rec_desc {
    uint32_t type;
    const char* name;  // null: a numeric key
    uint32_t key;
    uint32_t value;         // type 2: the value; type 18: the structure index
    const char* text;       // type 17
    const uint8_t* data;    // types 8 and 24
    const uint32_t* words;  // type 20
    uint32_t count;         // bytes or words (a string's length is its own)
    bool withdrawn;
};

struct prop_dev_desc {
    uint32_t id;
    const prop_rec_desc* recs;
    uint32_t count;
};

namespace prop_blob {

constexpr uint32_t align4(uint32_t n) {
    return (n + 3) & ~3u;
}

constexpr uint32_t cstr_len(const char* s) {
    uint32_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

constexpr uint32_t record_bytes(const prop_rec_desc& r) {
    return r.type == PROP_TYPE_INLINE ? 8 + align4(r.count + 2) : 12;
}

struct plan {
    uint32_t lists;
    uint32_t names;
    uint32_t strings;
    uint32_t bytes;
    uint32_t words;
    uint32_t total;
};

constexpr plan layout(const prop_dev_desc* devs, uint32_t n) {
    plan p{};
    uint32_t at = 4 * PROP_HEADER_WORDS + 8 * n;
    p.lists = at;
    uint32_t names = 0;
    uint32_t strings = 0;
    uint32_t bytes = 0;
    uint32_t words = 0;
    for (uint32_t d = 0; d < n; ++d) {
        for (uint32_t i = 0; i < devs[d].count; ++i) {
            const prop_rec_desc& r = devs[d].recs[i];
            at += record_bytes(r);
            if (r.name != nullptr) {
                names += cstr_len(r.name) + 1;
            }
            if (r.type == PROP_TYPE_STRING) {
                strings += cstr_len(r.text) + 1;
            } else if (r.type == PROP_TYPE_BYTES) {
                bytes += r.count + 1;
            } else if (r.type == PROP_TYPE_WORDS) {
                words += 4 * (r.count + 1);
            }
        }
        at += 4;  // end mark
    }
    p.names = at;
    p.strings = align4(p.names + names);
    p.bytes = align4(p.strings + strings + 1);
    p.words = align4(p.bytes + bytes);
    p.total = p.words + words;
    return p;
}

constexpr uint32_t size_of(const prop_dev_desc* devs, uint32_t n) {
    return layout(devs, n).total;
}

constexpr void put32(uint8_t* out, uint32_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
    out[at + 2] = static_cast<uint8_t>(v >> 16);
    out[at + 3] = static_cast<uint8_t>(v >> 24);
}

// Writes the blob into `out`, which holds size_of(devs, n) zeroed bytes.
constexpr void build(const prop_dev_desc* devs, uint32_t n, uint8_t* out) {
    const plan p = layout(devs, n);
    put32(out, 0, p.total);
    put32(out, 4, p.names);
    put32(out, 8, p.strings);
    put32(out, 12, p.bytes);
    put32(out, 16, p.words);
    put32(out, 20, n);
    uint32_t at = p.lists;
    uint32_t name_at = 0;
    uint32_t string_at = 0;
    uint32_t byte_at = 0;
    uint32_t word_at = 0;
    for (uint32_t d = 0; d < n; ++d) {
        put32(out, 24 + 8 * d, devs[d].id);
        put32(out, 28 + 8 * d, at);
        for (uint32_t i = 0; i < devs[d].count; ++i) {
            const prop_rec_desc& r = devs[d].recs[i];
            put32(out, at, r.type | (r.withdrawn ? PROP_WITHDRAWN : 0));
            uint32_t key = r.key;
            if (r.name != nullptr) {
                key = name_at;
                const uint32_t len = cstr_len(r.name);
                for (uint32_t c = 0; c < len; ++c) {
                    out[p.names + name_at + c] = static_cast<uint8_t>(r.name[c]);
                }
                name_at += len + 1;
            }
            put32(out, at + 4, key);
            uint32_t value = r.value;
            if (r.type == PROP_TYPE_INLINE) {
                out[at + 8] = static_cast<uint8_t>(r.count);
                for (uint32_t c = 0; c < r.count; ++c) {
                    out[at + 9 + c] = r.data[c];
                }
            } else {
                if (r.type == PROP_TYPE_STRING) {
                    value = string_at;
                    const uint32_t len = cstr_len(r.text);
                    for (uint32_t c = 0; c < len; ++c) {
                        out[p.strings + string_at + c] = static_cast<uint8_t>(r.text[c]);
                    }
                    string_at += len + 1;
                } else if (r.type == PROP_TYPE_BYTES) {
                    value = byte_at;
                    out[p.bytes + byte_at] = static_cast<uint8_t>(r.count);
                    for (uint32_t c = 0; c < r.count; ++c) {
                        out[p.bytes + byte_at + 1 + c] = r.data[c];
                    }
                    byte_at += r.count + 1;
                } else if (r.type == PROP_TYPE_WORDS) {
                    value = word_at;
                    put32(out, p.words + word_at, r.count);
                    for (uint32_t c = 0; c < r.count; ++c) {
                        put32(out, p.words + word_at + 4 + 4 * c, r.words[c]);
                    }
                    word_at += 4 * (r.count + 1);
                }
                put32(out, at + 8, value);
            }
            at += record_bytes(r);
        }
        put32(out, at, PROP_LIST_END);
        at += 4;
    }
}

// Records, spelled briefly.
constexpr prop_rec_desc u32(const char* name, uint32_t value) {
    return {PROP_TYPE_U32, name, 0, value, nullptr, nullptr, nullptr, 0, false};
}
constexpr prop_rec_desc u32_key(uint32_t key, uint32_t value) {
    return {PROP_TYPE_U32, nullptr, key, value, nullptr, nullptr, nullptr, 0, false};
}
constexpr prop_rec_desc string(const char* name, const char* text) {
    return {PROP_TYPE_STRING, name, 0, 0, text, nullptr, nullptr, 0, false};
}

}  // namespace prop_blob
