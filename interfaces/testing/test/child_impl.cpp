// A library the passthrough manager can load: "vendor.orv.testing.child@1.0-impl.so". Its entry
// returns the interface's own type, as an implementation library declares it.
#include "TestChild.h"

extern "C" __attribute__((visibility("default"))) ::vendor::orv::testing::child::V1_0::IChild*
HIDL_FETCH_IChild(const char* name) {
    if (std::string(name) == "missing")
        return nullptr;
    return new childtest::TestChild;
}
