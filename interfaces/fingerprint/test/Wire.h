// Requests written by hand in the wire form of each argument kind, and a comparison of two
// parcels' wire forms that ignores only the addresses inside string and vector records.
#pragma once

#include <cstring>
#include <functional>

#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlSupport.h>
#include <hwbinder/IBinder.h>
#include <hwbinder/Parcel.h>

namespace fingerprinttest {

using ::android::status_t;
using ::android::hardware::Parcel;

// A string record as one buffer, its characters as a child at offset 0.
inline void putString(Parcel& p, const ::android::hardware::hidl_string& s) {
    size_t handle = 0;
    p.writeBuffer(&s, sizeof s, &handle);
    ::android::hardware::writeEmbeddedToParcel(s, &p, handle, 0);
}

// A vector record as one buffer, its count times the element size as a child at offset 0.
template <typename T>
void putVec(Parcel& p, const ::android::hardware::hidl_vec<T>& v) {
    size_t handle = 0, child = 0;
    p.writeBuffer(&v, sizeof v, &handle);
    p.writeEmbeddedBuffer(v.data(), v.size() * sizeof(T), &child, handle, 0);
}

// The same scalars and the same objects in the same places. Records are compared by their
// length or count (offset 8), not by the sender's addresses in their first 8 bytes.
inline bool sameWire(const Parcel& a, const Parcel& b, std::string* why) {
    if (a.dataSize() != b.dataSize() || std::memcmp(a.data(), b.data(), a.dataSize()) != 0) {
        *why = "scalars differ";
        return false;
    }
    if (a.objectCount() != b.objectCount()) {
        *why = "object counts " + std::to_string(a.objectCount()) + " and " +
               std::to_string(b.objectCount());
        return false;
    }
    for (size_t k = 0; k < a.objectCount(); ++k) {
        Parcel::ObjectInfo x = a.objectAt(k), y = b.objectAt(k);
        bool same = x.kind == y.kind && x.position == y.position && x.isNull == y.isNull &&
                    x.hasParent == y.hasParent && x.parent == y.parent &&
                    x.parentOffset == y.parentOffset && x.size == y.size;
        if (same && x.kind == Parcel::ObjectKind::kBuffer && x.size != 0) {
            size_t from = x.hasParent ? 0 : 8;
            size_t len = x.hasParent ? x.size : 4;
            same = std::memcmp(static_cast<const uint8_t*>(x.data) + from,
                               static_cast<const uint8_t*>(y.data) + from, len) == 0;
        }
        if (!same) {
            *why = "object " + std::to_string(k) + " differs";
            return false;
        }
    }
    return true;
}

// Forwards to a real binder, letting a test look at each request on its way.
struct InspectingBinder : public ::android::hardware::IBinder {
    using Inspect = std::function<void(uint32_t code, const Parcel& data, uint32_t flags)>;
    InspectingBinder(::android::sp<IBinder> target, Inspect inspect)
        : target(std::move(target)), inspect(std::move(inspect)) {}
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                      TransactCallback callback) override {
        ++transactions;
        if (inspect)
            inspect(code, data, flags);
        return target->transact(code, data, reply, flags, callback);
    }
    status_t linkToDeath(const ::android::sp<DeathRecipient>&, void*, uint32_t) override {
        return ::android::INVALID_OPERATION;
    }
    status_t unlinkToDeath(const ::android::wp<DeathRecipient>&, void*, uint32_t,
                           ::android::wp<DeathRecipient>*) override {
        return ::android::INVALID_OPERATION;
    }
    ::android::sp<IBinder> target;
    Inspect inspect;
    int transactions = 0;
};

}  // namespace fingerprinttest
