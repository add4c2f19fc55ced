// Random requests to the factory stub, as the socket transport would hand them over: a code
// selector, the flags, then the bytes of a serialised parcel. The stub must refuse what does not
// fit and never crash, leak or read past what it received.
#include <cstddef>
#include <cstdint>
#include <string>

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

using ::android::sp;
using ::android::status_t;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;

// Binders in fuzzed parcels name nothing in this process.
struct NoBinders : public ::android::hardware::details::BinderCodec {
    status_t encode(const sp<IBinder>&, WireBinder*) override { return ::android::BAD_VALUE; }
    status_t decode(const WireBinder& in, sp<IBinder>* out) override {
        out->clear();
        return in.address.empty() ? ::android::OK : ::android::BAD_VALUE;
    }
};

const uint32_t kCodes[] = {1,          2,          3,          4,          5,          6,
                           0x0f43484e, 0x0f444247, 0x0f445343, 0x0f485348, 0x0f494e54, 0x0f4c5444,
                           0x0f504e47, 0x0f524546, 0x0f535953, 0x0f555444};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static sp<FuzzFactory> impl = new FuzzFactory;
    static sp<::vendor::orv::hardware::factory::V1_0::BnHwFactory> stub =
        new ::vendor::orv::hardware::factory::V1_0::BnHwFactory(impl);
    uint32_t code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    uint32_t flags = data[1] & IBinder::FLAG_ONEWAY;
    NoBinders codec;
    Parcel request;
    if (::android::hardware::details::BinderCodec::deserialize(data + 2, size - 2, {}, &codec,
                                                               &request) != ::android::OK) {
        return 0;
    }
    Parcel reply;
    stub->onTransact(code, request, &reply, flags, [](Parcel&) {});
    return 0;
}
