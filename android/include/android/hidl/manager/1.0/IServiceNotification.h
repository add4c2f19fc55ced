/*
 * Declares the callback interface through which a service manager reports registrations;
 * onRegistration is pure, so a concrete receiver must define it.
 */
#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>

namespace android {
namespace hidl {
namespace manager {
namespace V1_0 {

// Virtual inheritance leaves a single IBase subobject in an object that implements several
// interfaces.
struct IServiceNotification : virtual public ::android::hidl::base::V1_0::IBase {
    static const char* descriptor;

    // Oneway.
    virtual ::android::hardware::Return<void> onRegistration(
        const ::android::hardware::hidl_string& fqName,
        const ::android::hardware::hidl_string& name, bool preexisting) = 0;

    ::android::hardware::Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override;
    ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override;
};

}  // namespace V1_0
}  // namespace manager
}  // namespace hidl
}  // namespace android
