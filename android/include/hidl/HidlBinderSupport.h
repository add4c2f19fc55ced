#pragma once

#include <cstddef>
#include <cstdint>

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <hwbinder/IBinder.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace hardware {

// Links a binder's death to a hidl_death_recipient of an interface object.
struct hidl_binder_death_recipient : IBinder::DeathRecipient {
    hidl_binder_death_recipient(const sp<hidl_death_recipient>& recipient, uint64_t cookie,
                                const sp<::android::hidl::base::V1_0::IBase>& base);
    void binderDied(const wp<IBinder>& who) override;
    wp<hidl_death_recipient> getRecipient();

  private:
    wp<hidl_death_recipient> mRecipient;
    uint64_t mCookie;
    wp<::android::hidl::base::V1_0::IBase> mBase;
};

// The characters of a string whose 16-byte header is at parentOffset of the buffer
// parentHandle. Reading checks that the buffer holds exactly size() characters and a zero byte.
status_t readEmbeddedFromParcel(const hidl_string& string, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset);
status_t writeEmbeddedToParcel(const hidl_string& string, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset);

// The Status at the head of every reply: the exception code, then for an exception its message.
// Writing a transport failure writes nothing and gives its error.
status_t readFromParcel(Status* status, const Parcel& parcel);
status_t writeToParcel(const Status& status, Parcel* parcel);

namespace details {
sp<IBinder> toBinderInternal(const sp<::android::hidl::base::V1_0::IBase>& iface);
// The implementation behind a local stub, else null.
sp<::android::hidl::base::V1_0::IBase> implementationOfLocalBinder(const sp<IBinder>& binder);
}  // namespace details

// The binder that stands for an interface object: a proxy's remote binder, else the live stub
// of the object, else a new stub from the factory registered for its descriptor (null when
// there is none).
template <typename IType, typename ProxyType = void>
sp<IBinder> toBinder(sp<IType> iface) {
    return details::toBinderInternal(iface);
}

// The interface object behind a received binder: for a local binder its implementation, handed
// out only when it implements IType (else null); for a remote one a new ProxyType.
template <typename IType, typename ProxyType, typename StubType = void>
sp<IType> fromBinder(const sp<IBinder>& binderIface) {
    if (binderIface == nullptr)
        return nullptr;
    if (binderIface->localBinder() != nullptr) {
        sp<::android::hidl::base::V1_0::IBase> impl =
            details::implementationOfLocalBinder(binderIface);
        return sp<IType>(dynamic_cast<IType*>(impl.get()));
    }
    return sp<IType>(new ProxyType(binderIface));
}

}  // namespace hardware
}  // namespace android
