// A library the passthrough manager can load: "android.hidl.base@1.0-impl.so".

#include <android/hidl/base/1.0/IBase.h>

namespace {

struct FetchedBase : public ::android::hidl::base::V1_0::IBase {
    explicit FetchedBase(std::string instance) : mInstance(std::move(instance)) {}
    ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        // Tells the test which instance it asked for.
        cb(std::string(descriptor) + "/" + mInstance);
        return ::android::hardware::Void();
    }
    std::string mInstance;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ::android::hidl::base::V1_0::IBase*
HIDL_FETCH_IBase(const char* name) {
    if (std::string(name) == "missing")
        return nullptr;
    return new FetchedBase(name);
}
