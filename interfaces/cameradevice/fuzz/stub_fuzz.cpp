// Random requests to the vendor camera-device callback stub, inherited codes included.
#include <hidltest/StubFuzz.h>
#include <vendor/orv/hardware/camera/device/1.0/BnHwZelCameraDeviceCallback.h>

#include "../test/TestZelCallback.h"

::android::sp<cameratest::TestZelCallback> fuzzImpl() {
    ::android::sp<cameratest::TestZelCallback> impl = new cameratest::TestZelCallback;
    // The implementation lives as long as the process, so kept lines would pile up in memory from
    // one input to the next.
    impl->keepLines = false;
    return impl;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and reused for later ones, so an input runs against the same object
    // as those before it.
    static ::android::sp<::vendor::orv::hardware::camera::device::V1_0::BnHwZelCameraDeviceCallback>
        stub = new ::vendor::orv::hardware::camera::device::V1_0::BnHwZelCameraDeviceCallback(
            fuzzImpl());
    static const std::vector<uint32_t> codes = ::hidltest::fuzzCodes(8);
    ::hidltest::fuzzStub(*stub, codes, data, size);
    return 0;
}
