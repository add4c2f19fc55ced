// Text forms and comparisons of the values that structures hold, shared by every package's
// toString and operator==.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include <hidl/HidlSupport.h>

namespace hidlgen {

template <typename T>
std::string hexText(T value) {
    return ::android::hardware::details::toHexString(value);
}

// Names of the members whose bits are all set in v (a zero member always is), in declaration
// order, then the bits no member covers, then the whole value: "A | B | 0x8 (0xb)".
template <typename E>
std::string bitfieldText(std::underlying_type_t<E> v,
                         std::initializer_list<std::pair<const char*, E>> members) {
    using U = std::underlying_type_t<E>;
    std::string out;
    bool first = true;
    U flipped = 0;
    for (const auto& [name, member] : members) {
        U bits = static_cast<U>(member);
        if ((v & bits) == bits) {
            if (!first)
                out += " | ";
            out += name;
            first = false;
            flipped = static_cast<U>(flipped | bits);
        }
    }
    if (v != flipped) {
        if (!first)
            out += " | ";
        out += hexText(static_cast<U>(v & ~flipped));
    }
    return out + " (" + hexText(v) + ")";
}

inline std::string toText(bool v) {
    return v ? "1" : "0";
}
inline std::string toText(int8_t v) {
    return std::to_string(int(v));
}
inline std::string toText(uint8_t v) {
    return std::to_string(unsigned(v));
}
inline std::string toText(int16_t v) {
    return std::to_string(int(v));
}
inline std::string toText(uint16_t v) {
    return std::to_string(unsigned(v));
}
inline std::string toText(int32_t v) {
    return std::to_string(v);
}
inline std::string toText(uint32_t v) {
    return std::to_string(v);
}
inline std::string toText(int64_t v) {
    return std::to_string(v);
}
inline std::string toText(uint64_t v) {
    return std::to_string(v);
}
inline std::string toText(float v) {
    return std::to_string(v);
}
inline std::string toText(double v) {
    return std::to_string(v);
}
// The text up to its first zero byte, not escaped.
inline std::string toText(const ::android::hardware::hidl_string& s) {
    return "\"" + std::string(s.c_str()) + "\"";
}
// The address of the native handle; an empty handle is address 0, which prints without a prefix.
inline std::string toText(const ::android::hardware::hidl_handle& h) {
    return hexText(reinterpret_cast<uintptr_t>(h.getNativeHandle()));
}

// Enumerations and structures print through their package's toString.
template <typename T>
requires(std::is_enum_v<T> || std::is_class_v<T>) std::string toText(const T& v) {
    return toString(v);
}

template <typename T>
std::string toText(const ::android::hardware::hidl_vec<T>& v);
template <typename T, size_t N, size_t... M>
std::string toText(const ::android::hardware::hidl_array<T, N, M...>& a);

template <typename Seq>
std::string sequenceText(const Seq& s, size_t n) {
    std::string out = "[" + std::to_string(n) + "]{";
    for (size_t i = 0; i < n; ++i) {
        if (i)
            out += ", ";
        out += toText(s[i]);
    }
    return out + "}";
}

template <typename T>
std::string toText(const ::android::hardware::hidl_vec<T>& v) {
    return sequenceText(v, v.size());
}
template <typename T, size_t N, size_t... M>
std::string toText(const ::android::hardware::hidl_array<T, N, M...>& a) {
    return sequenceText(a, N);
}

// Equality of members: strings by their text up to the first zero byte, sequences by length and
// then element by element, the rest by value.
template <typename T>
bool equal(const T& a, const T& b) {
    return a == b;
}
template <typename T>
bool equal(const ::android::hardware::hidl_vec<T>& a, const ::android::hardware::hidl_vec<T>& b);
template <typename T, size_t N, size_t... M>
bool equal(const ::android::hardware::hidl_array<T, N, M...>& a,
           const ::android::hardware::hidl_array<T, N, M...>& b);
inline bool equal(const ::android::hardware::hidl_string& a,
                  const ::android::hardware::hidl_string& b) {
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}
template <typename T>
bool equal(const ::android::hardware::hidl_vec<T>& a, const ::android::hardware::hidl_vec<T>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!equal(a[i], b[i]))
            return false;
    }
    return true;
}
template <typename T, size_t N, size_t... M>
bool equal(const ::android::hardware::hidl_array<T, N, M...>& a,
           const ::android::hardware::hidl_array<T, N, M...>& b) {
    for (size_t i = 0; i < N; ++i) {
        if (!equal(a[i], b[i]))
            return false;
    }
    return true;
}

}  // namespace hidlgen
