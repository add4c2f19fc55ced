#include "programmer/platform/framework/props.h"

namespace {

struct blob_state {
    const uint8_t* blob;
    uint32_t size;  // what may be read: the smaller of the given size and the blob's own
    const void* const* structs;
    uint32_t struct_count;
};
constinit blob_state active{};

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Bounded reads of the active blob. Offsets are checked in 64 bits, so no sum wraps.
bool word_at(uint64_t at, uint32_t* v) {
    if (at + 4 > active.size) {
        return false;
    }
    *v = le32(active.blob + at);
    return true;
}

bool byte_at(uint64_t at, uint8_t* v) {
    if (at >= active.size) {
        return false;
    }
    *v = active.blob[at];
    return true;
}

// Length of the NUL-terminated string at `at`, or false when it runs to the blob's end.
bool string_at(uint64_t at, uint32_t* len) {
    for (uint64_t i = at; i < active.size; ++i) {
        if (active.blob[i] == '\0') {
            *len = static_cast<uint32_t>(i - at);
            return true;
        }
    }
    return false;
}

bool header(drv_prop_header* h) {
    uint32_t w[PROP_HEADER_WORDS];
    for (uint32_t i = 0; i < PROP_HEADER_WORDS; ++i) {
        if (!word_at(4 * i, &w[i])) {
            return false;
        }
    }
    *h = {w[0], w[1], w[2], w[3], w[4], w[5]};
    return true;
}

// Until a blob is given, the lookups read the built-in one.
void ensure_blob() {
    if (active.blob == nullptr) {
        drv_props_use(drv_builtin_props, drv_builtin_props_size);
    }
}

bool find_device(uint32_t id, uint32_t* list) {
    drv_prop_header h{};
    ensure_blob();
    if (!header(&h)) {
        return false;
    }
    for (uint32_t i = 0; i < h.device_count; ++i) {
        uint32_t dev = 0;
        const uint64_t at = 4 * PROP_HEADER_WORDS + 8 * uint64_t{i};
        if (!word_at(at, &dev) || !word_at(at + 4, list)) {
            return false;
        }
        if (dev == id) {
            return true;
        }
    }
    return false;
}

bool name_matches(const drv_prop_header& h, uint32_t key, const char* name) {
    const uint64_t at = uint64_t{h.names} + key;
    uint32_t len = 0;
    if (!string_at(at, &len)) {
        return false;
    }
    const char* s = reinterpret_cast<const char*>(active.blob + at);
    for (uint32_t i = 0; i <= len; ++i) {
        if (s[i] != name[i]) {
            return false;
        }
    }
    return true;
}

int32_t decode(const drv_prop_header& h, uint32_t type, uint64_t at, drv_prop_value_rec* out) {
    uint32_t w = 0;
    switch (type) {
        case PROP_TYPE_U32:
            if (!word_at(at, &w)) {
                return PROP_ERR;
            }
            *out = {PROP_KIND_U32, 4, w, nullptr};
            return 0;
        case PROP_TYPE_INLINE: {
            uint8_t len = 0;
            if (!byte_at(at, &len) || at + 1 + len > active.size) {
                return PROP_ERR;
            }
            *out = {PROP_KIND_BYTES, uint32_t{len} + 1u, 0, active.blob + at + 1};
            return 0;
        }
        case PROP_TYPE_STRING: {
            uint32_t len = 0;
            if (!word_at(at, &w) || !string_at(uint64_t{h.strings} + w, &len)) {
                return PROP_ERR;
            }
            *out = {PROP_KIND_STRING, len, 0, active.blob + h.strings + w};
            return 0;
        }
        case PROP_TYPE_STRUCT:
            if (!word_at(at, &w) || w >= active.struct_count) {
                return PROP_ERR;
            }
            *out = {PROP_KIND_POINTER, 4, 0, active.structs[w]};
            return 0;
        case PROP_TYPE_WORDS: {
            uint32_t n = 0;
            const uint64_t arr = uint64_t{h.words} + (word_at(at, &w) ? w : 0);
            // The words are read in place: the array must be word-aligned and wholly inside.
            if (!word_at(at, &w) || (arr & 3) != 0 || !word_at(arr, &n) ||
                arr + 4 + 4 * uint64_t{n} > active.size) {
                return PROP_ERR;
            }
            *out = {PROP_KIND_POINTER, n + 1, 0, active.blob + arr + 4};
            return 0;
        }
        case PROP_TYPE_BYTES: {
            uint8_t n = 0;
            if (!word_at(at, &w)) {
                return PROP_ERR;
            }
            const uint64_t arr = uint64_t{h.bytes} + w;
            if (!byte_at(arr, &n) || arr + 1 + n > active.size) {
                return PROP_ERR;
            }
            *out = {PROP_KIND_BYTES, uint32_t{n} + 1u, 0, active.blob + arr + 1};
            return 0;
        }
        default:
            return PROP_ERR;
    }
}

// Bytes a value of `type` takes in its record, or 0 for a type the format does not know.
uint32_t value_size(uint32_t type, uint64_t at) {
    switch (type) {
        case PROP_TYPE_U32:
        case PROP_TYPE_STRING:
        case PROP_TYPE_STRUCT:
        case PROP_TYPE_WORDS:
        case PROP_TYPE_BYTES:
            return 4;
        case PROP_TYPE_INLINE: {
            uint8_t len = 0;
            return byte_at(at, &len) ? (uint32_t{len} + 2 + 3) & ~3u : 0;
        }
        default:
            return 0;
    }
}

}  // namespace

void drv_props_use(const uint8_t* blob, uint32_t size) {
    if (blob == nullptr) {
        blob = drv_builtin_props;
        size = drv_builtin_props_size;
    }
    active.blob = blob;
    active.size = size;
    drv_prop_header h{};
    if (blob == nullptr || size < 4 * PROP_HEADER_WORDS || !header(&h) ||
        h.total_size < 4 * PROP_HEADER_WORDS) {
        active.size = 0;
        return;
    }
    if (h.total_size < size) {
        active.size = h.total_size;
    }
}

void drv_props_use_structs(const void* const* table, uint32_t count) {
    active.structs = table;
    active.struct_count = table != nullptr ? count : 0;
}

int32_t drv_props_by_id(uint32_t device_id, drv_prop_dir* dir) {
    if (dir == nullptr) {
        return PROP_ERR;
    }
    uint32_t list = 0;
    if (!find_device(device_id, &list)) {
        *dir = {nullptr, 0};
        return PROP_ERR;
    }
    *dir = {active.blob, list};
    return 0;
}

int32_t drv_prop_value(const drv_prop_dir* dir, const char* name, uint32_t key,
                       drv_prop_value_rec* out) {
    drv_prop_header h{};
    ensure_blob();
    if (dir == nullptr || out == nullptr || dir->blob == nullptr || dir->blob != active.blob ||
        !header(&h)) {
        return PROP_ERR;
    }
    // When the device's own list lacks the property, the shared list (device 0) is walked once.
    uint32_t shared = 0;
    bool shared_walked = !find_device(0, &shared) || shared == dir->list_offset;
    uint64_t at = dir->list_offset;
    for (;;) {
        uint32_t type = 0;
        if (!word_at(at, &type)) {
            return PROP_ERR;
        }
        at += 4;
        if (type == PROP_LIST_END) {
            if (shared_walked) {
                return PROP_ERR_ABSENT;
            }
            shared_walked = true;
            at = shared;
            continue;
        }
        uint32_t k = 0;
        if (!word_at(at, &k)) {
            return PROP_ERR;
        }
        at += 4;
        k &= ~PROP_WITHDRAWN;
        const uint32_t base_type = type & ~PROP_WITHDRAWN;
        const bool match = name != nullptr ? name_matches(h, k, name) : k == key;
        if (match) {
            if (type & PROP_WITHDRAWN) {
                return PROP_ERR_WITHDRAWN;
            }
            return decode(h, base_type, at, out);
        }
        const uint32_t skip = value_size(base_type, at);
        if (skip == 0) {
            return PROP_ERR;
        }
        at += skip;
    }
}

uint32_t drv_prop_u32(const drv_prop_dir* dir, const char* name, uint32_t fallback) {
    drv_prop_value_rec v{};
    if (drv_prop_value(dir, name, 0, &v) != 0 || v.kind != PROP_KIND_U32) {
        return fallback;
    }
    return v.u32;
}
