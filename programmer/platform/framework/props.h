// Device property blobs: the read-only settings every driver looks up, by device id or by name,
// and the typed value of one property by name or by numeric key. Every offset read from a blob
// is checked against the blob's size before it is followed.
#pragma once

#include <cstdint>

inline constexpr uint32_t PROP_HEADER_WORDS = 6;
inline constexpr uint32_t PROP_LIST_END = 0xff00ff00;
inline constexpr uint32_t PROP_WITHDRAWN = 1u << 31;

// Record types in a blob.
inline constexpr uint32_t PROP_TYPE_U32 = 2;
inline constexpr uint32_t PROP_TYPE_INLINE = 8;
inline constexpr uint32_t PROP_TYPE_STRING = 17;
inline constexpr uint32_t PROP_TYPE_STRUCT = 18;
inline constexpr uint32_t PROP_TYPE_WORDS = 20;
inline constexpr uint32_t PROP_TYPE_BYTES = 24;

// Kinds of a returned value.
inline constexpr uint32_t PROP_KIND_U32 = 2;
inline constexpr uint32_t PROP_KIND_STRING = 16;
inline constexpr uint32_t PROP_KIND_BYTES = 17;
inline constexpr uint32_t PROP_KIND_POINTER = 18;

inline constexpr int32_t PROP_ERR = -1;
inline constexpr int32_t PROP_ERR_WITHDRAWN = -130;
inline constexpr int32_t PROP_ERR_ABSENT = -131;

struct drv_prop_header {
    uint32_t total_size;
    uint32_t names;
    uint32_t strings;
    uint32_t bytes;
    uint32_t words;
    uint32_t device_count;
};

// A device's properties: the blob and the offset of its record list.
struct drv_prop_dir {
    const uint8_t* blob;
    uint32_t list_offset;
};

struct drv_prop_value_rec {
    uint32_t kind;
    uint32_t length;
    uint32_t u32;     // kind 2
    const void* ptr;  // the other kinds
};

// The blob the lookups read: the image's built-in one unless a test gives another (null: the
// built-in one again). `size` bounds every read; the blob's own size word may only shrink it.
void drv_props_use(const uint8_t* blob, uint32_t size);
// The compiled-in structures that record type 18 indexes.
void drv_props_use_structs(const void* const* table, uint32_t count);

int32_t drv_props_by_id(uint32_t device_id, drv_prop_dir* dir);
int32_t drv_props_by_name(const char* name, drv_prop_dir* dir);
int32_t drv_prop_value(const drv_prop_dir* dir, const char* name, uint32_t key,
                       drv_prop_value_rec* out);

// Shorthand for drivers: the u32 property `name` of `dir`, or `fallback` when it is absent or
// of another kind.
uint32_t drv_prop_u32(const drv_prop_dir* dir, const char* name, uint32_t fallback);

// The image's built-in blob.
extern const uint8_t* const drv_builtin_props;
extern const uint32_t drv_builtin_props_size;
