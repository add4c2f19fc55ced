#pragma once

#include <cstdint>

#include <android/hidl/base/1.0/IBase.h>
#include <android/hidl/manager/1.0/IServiceNotification.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>

namespace android {
namespace hidl {
namespace manager {
namespace V1_0 {

// Maps (descriptor, instance) to interface objects.
struct IServiceManager : virtual public ::android::hidl::base::V1_0::IBase {
    static const char* descriptor;

    enum class Transport : uint8_t {
        EMPTY = 0,
        HWBINDER = 1,
        PASSTHROUGH = 2,
    };

    // The object registered for (fqName, name), or null.
    virtual ::android::hardware::Return<::android::sp<::android::hidl::base::V1_0::IBase>> get(
        const ::android::hardware::hidl_string& fqName,
        const ::android::hardware::hidl_string& name) = 0;
    // Registers the object under every descriptor of its interface chain.
    virtual ::android::hardware::Return<bool> add(
        const ::android::hardware::hidl_string& name,
        const ::android::sp<::android::hidl::base::V1_0::IBase>& service) = 0;
    virtual ::android::hardware::Return<Transport> getTransport(
        const ::android::hardware::hidl_string& fqName,
        const ::android::hardware::hidl_string& name) = 0;
    // callback->onRegistration runs for each later registration of (fqName, name), and at once
    // (preexisting true) when the instance is already registered. An empty name matches every
    // instance.
    virtual ::android::hardware::Return<bool> registerForNotifications(
        const ::android::hardware::hidl_string& fqName,
        const ::android::hardware::hidl_string& name,
        const ::android::sp<IServiceNotification>& callback) = 0;

    ::android::hardware::Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override;
    ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override;
};

}  // namespace V1_0
}  // namespace manager
}  // namespace hidl
}  // namespace android
