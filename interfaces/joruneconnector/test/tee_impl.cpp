// The stand-in service as a library the passthrough manager can load:
// "vendor.orv.hardware.joruneconnector@1.0-impl.so". The entries return their interfaces' own
// types, as an implementation library declares them.
#include "TestTee.h"

using ::vendor::orv::hardware::joruneconnector::V1_0::IAppConnector;
using ::vendor::orv::hardware::joruneconnector::V1_0::IGPAppConnector;

extern "C" __attribute__((visibility("default"))) IAppConnector* HIDL_FETCH_IAppConnector(
    const char* name) {
    if (std::string(name) != "default")
        return nullptr;
    return new teetest::TestAppConnector;
}

extern "C" __attribute__((visibility("default"))) IGPAppConnector* HIDL_FETCH_IGPAppConnector(
    const char* name) {
    if (std::string(name) != "default")
        return nullptr;
    return new teetest::TestGPAppConnector;
}
