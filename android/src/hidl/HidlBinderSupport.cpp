#include <hidl/HidlBinderSupport.h>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/Static.h>
#include <hwbinder/Binder.h>

namespace android {
namespace hardware {

using ::android::hidl::base::V1_0::BnHwBase;
using ::android::hidl::base::V1_0::IBase;

hidl_binder_death_recipient::hidl_binder_death_recipient(const sp<hidl_death_recipient>& recipient,
                                                         uint64_t cookie, const sp<IBase>& base)
    : mRecipient(recipient), mCookie(cookie), mBase(base) {}

void hidl_binder_death_recipient::binderDied(const wp<IBinder>&) {
    sp<hidl_death_recipient> recipient = mRecipient.promote();
    if (recipient != nullptr)
        recipient->serviceDied(mCookie, mBase);
}

wp<hidl_death_recipient> hidl_binder_death_recipient::getRecipient() {
    return mRecipient;
}

status_t readEmbeddedFromParcel(const hidl_string& string, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset) {
    const uint64_t length = string.size();
    if (length + 1 > details::kMaxParcelBytes)
        return BAD_VALUE;
    const void* out = nullptr;
    status_t err = parcel.readEmbeddedBuffer(static_cast<size_t>(length) + 1, nullptr, parentHandle,
                                             parentOffset + hidl_string::kOffsetOfBuffer, &out);
    if (err != OK)
        return err;
    // The characters must end with the zero byte that c_str() promises.
    if (static_cast<const char*>(out)[length] != '\0')
        return BAD_VALUE;
    return OK;
}

status_t writeEmbeddedToParcel(const hidl_string& string, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset) {
    return parcel->writeEmbeddedBuffer(string.c_str(), string.size() + 1, nullptr, parentHandle,
                                       parentOffset + hidl_string::kOffsetOfBuffer);
}

status_t readFromParcel(Status* status, const Parcel& parcel) {
    int32_t exception;
    status_t err = parcel.readInt32(&exception);
    if (err != OK)
        return err;
    if (exception == Status::EX_NONE) {
        *status = Status::ok();
        return OK;
    }
    const char* message = parcel.readCString();
    if (message == nullptr)
        return BAD_VALUE;
    status->setException(exception, message);
    return OK;
}

status_t writeToParcel(const Status& status, Parcel* parcel) {
    if (status.exceptionCode() == Status::EX_TRANSACTION_FAILED)
        return status.transactionError();
    status_t err = parcel->writeInt32(status.exceptionCode());
    if (err != OK || status.isOk())
        return err;
    return parcel->writeCString(status.exceptionMessage().c_str());
}

namespace details {

sp<IBinder> toBinderInternal(const sp<IBase>& iface) {
    if (iface == nullptr)
        return nullptr;
    if (iface->isRemote()) {
        auto* ref = dynamic_cast<BpHwRefBase*>(iface.get());
        return ref != nullptr ? sp<IBinder>(ref->remote()) : nullptr;
    }
    sp<BHwBinder> existing = gBnMap.get(iface.get()).promote();
    if (existing != nullptr)
        return existing;

    BnConstructor factory = gBnConstructorMap.get(getDescriptor(iface.get()));
    if (!factory)
        return nullptr;
    sp<IBinder> stub = factory(iface);
    if (stub == nullptr || stub->localBinder() == nullptr)
        return nullptr;

    // Another thread may have made a stub meanwhile: one stub per object.
    auto lock = gBnMap.lock();
    auto it = gBnMap.findLocked(iface.get());
    if (it != gBnMap.endLocked()) {
        sp<BHwBinder> other = it->second.promote();
        if (other != nullptr) {
            lock.unlock();
            return other;
        }
    }
    gBnMap.setLocked(iface.get(), wp<BHwBinder>(stub->localBinder()));
    return stub;
}

sp<IBase> implementationOfLocalBinder(const sp<IBinder>& binder) {
    if (binder == nullptr)
        return nullptr;
    auto* stub = dynamic_cast<BnHwBase*>(binder->localBinder());
    return stub != nullptr ? stub->getImpl() : nullptr;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
