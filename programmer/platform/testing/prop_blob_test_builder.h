// Test-side property blobs: a blob of the format from a list of devices and records, as bytes a
// test may then cut or corrupt.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "programmer/platform/framework/prop_blob_builder.h"

namespace platform_test {

inline std::vector<uint8_t> make_blob(std::initializer_list<prop_dev_desc> devices) {
    std::vector<prop_dev_desc> devs(devices);
    std::vector<uint8_t> out(prop_blob::size_of(devs.data(), static_cast<uint32_t>(devs.size())));
    prop_blob::build(devs.data(), static_cast<uint32_t>(devs.size()), out.data());
    return out;
}

inline prop_rec_desc inline_bytes(const char* name, const uint8_t* data, uint32_t n) {
    return {PROP_TYPE_INLINE, name, 0, 0, nullptr, data, nullptr, n, false};
}
inline prop_rec_desc byte_array(const char* name, const uint8_t* data, uint32_t n) {
    return {PROP_TYPE_BYTES, name, 0, 0, nullptr, data, nullptr, n, false};
}
inline prop_rec_desc word_array(const char* name, const uint32_t* words, uint32_t n) {
    return {PROP_TYPE_WORDS, name, 0, 0, nullptr, nullptr, words, n, false};
}
inline prop_rec_desc structure(const char* name, uint32_t index) {
    return {PROP_TYPE_STRUCT, name, 0, index, nullptr, nullptr, nullptr, 0, false};
}
inline prop_rec_desc withdrawn(prop_rec_desc r) {
    r.withdrawn = true;
    return r;
}

}  // namespace platform_test
