#pragma once

#include <android/hidl/base/1.0/BnHwBase.h>
#include <android/hidl/manager/1.0/IServiceManager.h>

namespace android {
namespace hidl {
namespace manager {
namespace V1_0 {

// Stub of a service manager: what the hwservicemanager process serves at node 0.
struct BnHwServiceManager : public ::android::hidl::base::V1_0::BnHwBase {
    explicit BnHwServiceManager(const ::android::sp<IServiceManager>& impl);

    ::android::status_t onTransact(uint32_t code, const ::android::hardware::Parcel& data,
                                   ::android::hardware::Parcel* reply, uint32_t flags = 0,
                                   TransactCallback callback = nullptr) override;

  private:
    ::android::sp<IServiceManager> mImpl;
};

}  // namespace V1_0
}  // namespace manager
}  // namespace hidl
}  // namespace android
