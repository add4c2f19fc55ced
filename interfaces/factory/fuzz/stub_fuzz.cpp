// Random requests to the factory stub, as the socket transport would hand them over: a code
// selector, the flags, then the bytes of a serialised parcel. The stub must refuse what does not
// fit and never crash, leak or read past what it received.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <hidltest/StubFuzz.h>

#include <vendor/orv/hardware/factory/1.0/BnHwFactory.h>

namespace {

using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::orv::hardware::factory::V1_0::FactoryResult;
using ::vendor::orv::hardware::factory::V1_0::IFactory;
using ::vendor::orv::hardware::factory::V1_0::IResultType;

// Uses every argument, so that a bad read shows up under the sanitizers.
struct FuzzFactory : public IFactory {
    Return<void> runApp(const hidl_string& name, const hidl_string& cmd, bool value,
                        runApp_cb cb) override {
        FactoryResult r;
        r.result = value ? IResultType::SUCCESS : IResultType::FAILED;
        r.data = std::string(name) + std::string(cmd);
        cb(r);
        return Void();
    }
    Return<void> getSmbStatus(getSmbStatus_cb cb) override {
        cb(FactoryResult{});
        return Void();
    }
    Return<bool> enterShipMode() override { return false; }
    Return<bool> chargerEnable(bool enable) override { return enable; }
    Return<bool> wifiEnable(bool enable) override { return !enable; }
};

// Its own codes 1 to 5, one it does not serve, then the base interface's.
const std::vector<uint32_t> kCodes = ::hidltest::fuzzCodes(5);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ::android::sp<FuzzFactory> impl = new FuzzFactory;
    static ::android::sp<::vendor::orv::hardware::factory::V1_0::BnHwFactory> stub =
        new ::vendor::orv::hardware::factory::V1_0::BnHwFactory(impl);
    ::hidltest::fuzzStub(*stub, kCodes, data, size);
    return 0;
}
