#pragma once

#include <cstdint>

// System properties of this process: a key-value store that starts empty (tests set what they
// need with property_set).
#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

extern "C" {
// Copies the value (or the default, or "") into value, which holds PROPERTY_VALUE_MAX bytes;
// gives the length copied.
int property_get(const char* key, char* value, const char* default_value);
// 0 on success; -1 for a key or value that is too long.
int property_set(const char* key, const char* value);
}

// "1", "y", "yes", "on", "true" give true; "0", "n", "no", "off", "false" give false; anything
// else gives the default.
bool property_get_bool(const char* key, bool default_value);
int64_t property_get_int64(const char* key, int64_t default_value);
int32_t property_get_int32(const char* key, int32_t default_value);
