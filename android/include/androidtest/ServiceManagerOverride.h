#pragma once

#include <android/hidl/manager/1.0/IServiceManager.h>
#include <utils/StrongPointer.h>

namespace android {
namespace test {

// While it lives, defaultServiceManager() and getPassthroughServiceManager() give the managers
// passed here (null: no manager) instead of the real ones.
class ServiceManagerOverride {
  public:
    ServiceManagerOverride(const sp<::android::hidl::manager::V1_0::IServiceManager>& hwManager,
                           const sp<::android::hidl::manager::V1_0::IServiceManager>& passthrough);
    ~ServiceManagerOverride();
    ServiceManagerOverride(const ServiceManagerOverride&) = delete;
    ServiceManagerOverride& operator=(const ServiceManagerOverride&) = delete;
};

}  // namespace test
}  // namespace android
