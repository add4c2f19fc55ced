// The stand-in service as a library the passthrough manager can load:
// "vendor.orv.hardware.joruneconnector@1.0-impl.so". The entries give the object as the
// manager takes it, an IBase.
#include "TestTee.h"

using ::android::hidl::base::V1_0::IBase;

extern "C" __attribute__((visibility("default"))) IBase* HIDL_FETCH_IAppConnector(
    const char* name) {
    if (std::string(name) != "default")
        return nullptr;
    return new teetest::TestAppConnector;
}

extern "C" __attribute__((visibility("default"))) IBase* HIDL_FETCH_IGPAppConnector(
    const char* name) {
    if (std::string(name) != "default")
        return nullptr;
    return new teetest::TestGPAppConnector;
}
