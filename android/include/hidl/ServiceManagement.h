#pragma once

#include <string>

#include <android/hidl/manager/1.0/IServiceManager.h>
#include <utils/StrongPointer.h>

namespace android {
namespace hardware {

// The service manager of the process-wide registry (the hwservicemanager process at
// ProcessState::serviceManagerAddress()), or null when it cannot be reached.
sp<::android::hidl::manager::V1_0::IServiceManager> defaultServiceManager();

// The in-process manager that loads "<package>-impl.so" (package: the descriptor before "::")
// from the directories of $HIDL_PASSTHROUGH_PATH (colon-separated; default /odm/lib/hw,
// /vendor/lib/hw, /system/lib/hw, lib64 in 64-bit builds) and asks its HIDL_FETCH_I<Name>
// (instance) for the object, through the interface's details::FetchAdapter.
sp<::android::hidl::manager::V1_0::IServiceManager> getPassthroughServiceManager();

namespace details {

// Blocks until the default service manager reports the instance registered (returns at once
// when there is no manager).
void waitForHwService(const std::string& interface, const std::string& instanceName);

// Called by registerAsService before it registers an instance.
void onRegistration(const std::string& packageName, const std::string& interfaceName,
                    const std::string& instanceName);

}  // namespace details
}  // namespace hardware
}  // namespace android
