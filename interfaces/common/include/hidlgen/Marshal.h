// Overloaded parcel reads and writes for every kind of value, so that the generated routines are
// flat lists of calls. Top-level values are written as the stream or as a buffer of their own;
// embedded ones are the child buffers and objects of a value that lies in a parent buffer.
//
// Reads never trust the wire beyond what the parcel checked: a child buffer must have exactly the
// size its header announces, and a vector's element count must fit in memory.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include <android/hidl/base/1.0/BpHwBase.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <hwbinder/Parcel.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>

namespace hidlgen {

using ::android::status_t;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Parcel;

// The proxy class of an interface, declared beside each generated proxy.
template <typename I>
struct ProxyOf;
// The generic interface: any object, seen through the base interface's proxy.
template <>
struct ProxyOf<::android::hidl::base::V1_0::IBase> {
    using type = ::android::hidl::base::V1_0::BpHwBase;
};

// A structure with child buffers or objects has parcel routines of its own in its package.
template <typename S>
concept HasEmbedded = requires(const S& s, Parcel* out, const Parcel& in) {
    writeEmbeddedToParcel(s, out, size_t{}, size_t{});
    readEmbeddedFromParcel(s, in, size_t{}, size_t{});
};

// ---- received bools -------------------------------------------------------------------------

// A structure that holds bools in its own bytes has a check of them in its package.
template <typename S>
concept HasBools = requires(const S& s) {
    { hasValidBools(s) } -> std::same_as<bool>;
};

template <typename T>
constexpr bool kHoldsBools = std::is_same_v<T, bool> || HasBools<T>;
template <typename T, size_t N, size_t... M>
constexpr bool kHoldsBools<hidl_array<T, N, M...>> = kHoldsBools<T>;

// A bool byte in a received buffer came from the sender: anything but 0 or 1 is refused, as
// reading it as a bool would be undefined.
template <typename T>
bool validValue(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        unsigned char raw = 0;
        std::memcpy(&raw, &v, 1);
        return raw <= 1;
    } else if constexpr (HasBools<T>) {
        return hasValidBools(v);
    } else {
        return true;
    }
}
template <typename T, size_t N, size_t... M>
bool validValue(const hidl_array<T, N, M...>& a) {
    const T* elements = a.data();
    for (size_t i = 0; i < sizeof(a) / sizeof(T); ++i) {
        if (!validValue(elements[i]))
            return false;
    }
    return true;
}

// ---- embedded -------------------------------------------------------------------------------

template <typename T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) status_t
    writeEmbedded(Parcel&, const T&, size_t, size_t) {
    return ::android::OK;
}
template <typename T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) status_t
    readEmbedded(const Parcel&, const T&, size_t, size_t) {
    return ::android::OK;
}

inline status_t writeEmbedded(Parcel& p, const hidl_string& s, size_t parent, size_t offset) {
    return ::android::hardware::writeEmbeddedToParcel(s, &p, parent, offset);
}
inline status_t readEmbedded(const Parcel& p, const hidl_string& s, size_t parent, size_t offset) {
    return ::android::hardware::readEmbeddedFromParcel(s, p, parent, offset);
}

inline status_t writeEmbedded(Parcel& p, const hidl_handle& h, size_t parent, size_t offset) {
    return p.writeEmbeddedNativeHandle(h.getNativeHandle(), parent, offset);
}
// The received header's bytes came from the sender; it is rebuilt in place as a handle that the
// parcel owns.
inline status_t readEmbedded(const Parcel& p, const hidl_handle& h, size_t parent, size_t offset) {
    const native_handle_t* nh = nullptr;
    status_t err = p.readNullableEmbeddedNativeHandle(parent, offset, &nh);
    if (err != ::android::OK)
        return err;
    new (const_cast<hidl_handle*>(&h)) hidl_handle(nh);
    return ::android::OK;
}

// Structures of plain members have nothing to add.
template <typename S>
requires(std::is_class_v<S> && !HasEmbedded<S>) status_t
    writeEmbedded(Parcel&, const S&, size_t, size_t) {
    return ::android::OK;
}
template <typename S>
requires(std::is_class_v<S> && !HasEmbedded<S>) status_t
    readEmbedded(const Parcel&, const S&, size_t, size_t) {
    return ::android::OK;
}

template <typename S>
requires HasEmbedded<S> status_t writeEmbedded(Parcel& p, const S& s, size_t parent,
                                               size_t offset) {
    return writeEmbeddedToParcel(s, &p, parent, offset);
}
template <typename S>
requires HasEmbedded<S> status_t readEmbedded(const Parcel& p, const S& s, size_t parent,
                                              size_t offset) {
    return readEmbeddedFromParcel(s, p, parent, offset);
}

// Runs `step` on elements 0..count-1, stopping at the first failure.
template <typename Step>
status_t forEachElement(size_t count, Step&& step) {
    for (size_t i = 0; i < count; ++i) {
        status_t err = step(i);
        if (err != ::android::OK)
            return err;
    }
    return ::android::OK;
}

template <typename T>
status_t writeEmbedded(Parcel& p, const hidl_vec<T>& v, size_t parent, size_t offset);
template <typename T>
status_t readEmbedded(const Parcel& p, const hidl_vec<T>& v, size_t parent, size_t offset);

template <typename T, size_t N, size_t... M>
status_t writeEmbedded(Parcel& p, const hidl_array<T, N, M...>& a, size_t parent, size_t offset) {
    using E = std::remove_cvref_t<decltype(a[0])>;
    return forEachElement(
        N, [&](size_t i) { return writeEmbedded(p, a[i], parent, offset + i * sizeof(E)); });
}
template <typename T, size_t N, size_t... M>
status_t readEmbedded(const Parcel& p, const hidl_array<T, N, M...>& a, size_t parent,
                      size_t offset) {
    using E = std::remove_cvref_t<decltype(a[0])>;
    return forEachElement(
        N, [&](size_t i) { return readEmbedded(p, a[i], parent, offset + i * sizeof(E)); });
}

template <typename T>
status_t writeEmbedded(Parcel& p, const hidl_vec<T>& v, size_t parent, size_t offset) {
    size_t child = 0;
    status_t err = p.writeEmbeddedBuffer(v.data(), v.size() * sizeof(T), &child, parent,
                                         offset + hidl_vec<T>::kOffsetOfBuffer);
    if (err != ::android::OK)
        return err;
    if constexpr (!std::is_arithmetic_v<T> && !std::is_enum_v<T>) {
        return forEachElement(
            v.size(), [&](size_t i) { return writeEmbedded(p, v[i], child, i * sizeof(T)); });
    }
    return ::android::OK;
}

// The header's count decides the child buffer's size; the parcel refuses a child of any other
// size, and an absent one unless the count is zero. The header is then rebuilt in place as a
// view of the received elements.
template <typename T>
status_t readEmbedded(const Parcel& p, const hidl_vec<T>& v, size_t parent, size_t offset) {
    size_t count = v.size();
    if (count > std::numeric_limits<size_t>::max() / sizeof(T))
        return ::android::BAD_VALUE;
    size_t child = 0;
    const void* data = nullptr;
    status_t err = p.readNullableEmbeddedBuffer(count * sizeof(T), &child, parent,
                                                offset + hidl_vec<T>::kOffsetOfBuffer, &data);
    if (err != ::android::OK)
        return err;
    if (count != 0 && data == nullptr)
        return ::android::BAD_VALUE;
    if constexpr (kHoldsBools<T>) {
        const T* elements = static_cast<const T*>(data);
        for (size_t i = 0; i < count; ++i) {
            if (!validValue(elements[i]))
                return ::android::BAD_VALUE;
        }
    }
    auto* header = const_cast<hidl_vec<T>*>(&v);
    new (header) hidl_vec<T>();
    header->setToExternal(static_cast<T*>(const_cast<void*>(data)), count);
    if constexpr (!std::is_arithmetic_v<T> && !std::is_enum_v<T>) {
        return forEachElement(
            count, [&](size_t i) { return readEmbedded(p, v[i], child, i * sizeof(T)); });
    }
    return ::android::OK;
}

// ---- top level ------------------------------------------------------------------------------

// Each scalar has a parcel call of its own name for each direction.
#define HIDLGEN_SCALAR(T, Name)                      \
    inline status_t writeTop(Parcel& p, T v) {       \
        return p.write##Name(v);                     \
    }                                                \
    inline status_t readTop(const Parcel& p, T& v) { \
        return p.read##Name(&v);                     \
    }
HIDLGEN_SCALAR(bool, Bool)
HIDLGEN_SCALAR(int8_t, Int8)
HIDLGEN_SCALAR(uint8_t, Uint8)
HIDLGEN_SCALAR(int16_t, Int16)
HIDLGEN_SCALAR(uint16_t, Uint16)
HIDLGEN_SCALAR(int32_t, Int32)
HIDLGEN_SCALAR(uint32_t, Uint32)
HIDLGEN_SCALAR(int64_t, Int64)
HIDLGEN_SCALAR(uint64_t, Uint64)
HIDLGEN_SCALAR(float, Float)
HIDLGEN_SCALAR(double, Double)
#undef HIDLGEN_SCALAR

template <typename E>
requires std::is_enum_v<E> status_t writeTop(Parcel& p, E v) {
    return writeTop(p, static_cast<std::underlying_type_t<E>>(v));
}

template <typename E>
requires std::is_enum_v<E> status_t readTop(const Parcel& p, E& v) {
    std::underlying_type_t<E> raw{};
    status_t err = readTop(p, raw);
    if (err == ::android::OK)
        v = static_cast<E>(raw);
    return err;
}

// Strings, vectors, arrays and structures: one buffer of the value's bytes, then its embedded
// children linked to that buffer.
template <typename T>
status_t writeTopBuffer(Parcel& p, const T& v) {
    size_t handle = 0;
    status_t err = p.writeBuffer(&v, sizeof(T), &handle);
    if (err != ::android::OK)
        return err;
    return writeEmbedded(p, v, handle, 0);
}

// Points out at the value inside the received buffer, which lives as long as the parcel.
template <typename T>
status_t readTopBuffer(const Parcel& p, const T*& out) {
    size_t handle = 0;
    const void* data = nullptr;
    status_t err = p.readBuffer(sizeof(T), &handle, &data);
    if (err != ::android::OK)
        return err;
    if (data == nullptr)
        return ::android::UNEXPECTED_NULL;
    const T* value = static_cast<const T*>(data);
    if (!validValue(*value))
        return ::android::BAD_VALUE;
    err = readEmbedded(p, *value, handle, 0);
    if (err != ::android::OK)
        return err;
    out = value;
    return ::android::OK;
}

template <typename T>
requires std::is_class_v<T> status_t writeTop(Parcel& p, const T& v) {
    return writeTopBuffer(p, v);
}
template <typename T>
requires std::is_class_v<T> status_t readTop(const Parcel& p, const T*& out) {
    return readTopBuffer(p, out);
}

// A handle at the top level travels without duplicating its descriptors; the received one
// belongs to the parcel.
inline status_t writeTop(Parcel& p, const hidl_handle& h) {
    return p.writeNativeHandleNoDup(h.getNativeHandle());
}
inline status_t readTop(const Parcel& p, hidl_handle& h) {
    const native_handle_t* nh = nullptr;
    status_t err = p.readNullableNativeHandleNoDup(&nh);
    if (err == ::android::OK)
        h = nh;
    return err;
}

// Interface references travel as binders; a local object is turned into its stub.
template <typename I>
status_t writeTop(Parcel& p, const ::android::sp<I>& iface) {
    if (iface == nullptr)
        return p.writeStrongBinder(nullptr);
    ::android::sp<::android::hardware::IBinder> binder = ::android::hardware::toBinder<I>(iface);
    if (binder == nullptr)
        return ::android::UNKNOWN_ERROR;
    return p.writeStrongBinder(binder);
}
// A new stub for a local object on every send, from the factory registered for its descriptor,
// not the live stub of the object.
status_t writeNewStubBinder(Parcel& p,
                            const ::android::sp<::android::hidl::base::V1_0::IBase>& iface);
template <typename I>
status_t writeNewStub(Parcel& p, const ::android::sp<I>& iface) {
    return writeNewStubBinder(p, iface);
}

template <typename I>
status_t readTop(const Parcel& p, ::android::sp<I>& iface) {
    ::android::sp<::android::hardware::IBinder> binder;
    status_t err = p.readNullableStrongBinder(&binder);
    if (err != ::android::OK)
        return err;
    // A local object that does not implement I cannot be cast and reads as null.
    iface = ::android::hardware::fromBinder<I, typename ProxyOf<I>::type>(binder);
    return ::android::OK;
}

}  // namespace hidlgen
