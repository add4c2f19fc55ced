// A binder for tests that stands between a proxy and its target: a subclass sees every
// transaction on its way (to count, record or change it); death notification is not offered.
#pragma once

#include <hwbinder/IBinder.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace test {

class ForwardingBinder : public ::android::hardware::IBinder {
  public:
    explicit ForwardingBinder(sp<IBinder> target = nullptr) : mTarget(std::move(target)) {}

    // Passes the call on; without a target it fails as a dead peer would.
    status_t transact(uint32_t code, const ::android::hardware::Parcel& data,
                      ::android::hardware::Parcel* reply, uint32_t flags,
                      TransactCallback callback) override {
        if (mTarget == nullptr)
            return DEAD_OBJECT;
        return mTarget->transact(code, data, reply, flags, callback);
    }
    status_t linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) override {
        return INVALID_OPERATION;
    }
    status_t unlinkToDeath(const wp<DeathRecipient>&, void*, uint32_t,
                           wp<DeathRecipient>*) override {
        return INVALID_OPERATION;
    }

  protected:
    sp<IBinder> mTarget;
};

}  // namespace test
}  // namespace android
