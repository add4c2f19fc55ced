// Random requests to the fingerprint service's stub and to its client callback's stub, as the
// socket transport would hand them over: a selector (bit 7: the callback's stub; the rest: the
// code), the flags, then the bytes of a serialised parcel. The stubs must refuse what does not
// fit and never crash, leak or read past what they received.
#include <cstddef>
#include <cstdint>

#include <hidltest/StubFuzz.h>

#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BnHwFerroxBiometricsFingerprint.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BnHwFerroxBiometricsFingerprintClientCallback.h>

#include "../test/TestFingerprint.h"

namespace fingerprinttest {
namespace {

using ::android::status_t;
using ::android::hardware::Parcel;
using namespace ::vendor::ferrox::hardware::fingerprint::hwbinder::V2_1;

// Reads every byte it is given, so that a bad read shows up under the sanitizers. Unsigned
// sums, because the values are the fuzzer's.
struct FuzzCallback : public IFerroxBiometricsFingerprintClientCallback {
    Return<void> notifyCallback(int32_t a, int32_t b, int32_t c) override {
        sum += uint32_t(a) + uint32_t(b) + uint32_t(c);
        return Void();
    }
    Return<void> dataCallback(int32_t a, const hidl_vec<int8_t>& data) override {
        sum += uint32_t(a);
        for (int8_t byte : data)
            sum += uint8_t(byte);
        return Void();
    }
    uint32_t sum = 0;
};

using ::hidltest::kBaseCodes;
using ::hidltest::NoBinders;
constexpr uint32_t kServiceCodes = 33;  // 1 to 32, and one the stub does not serve
constexpr uint32_t kCallbackCodes = 3;  // 1, 2 and one the stub does not serve
const uint32_t kBaseCount = uint32_t(kBaseCodes.size());

uint32_t codeFor(uint8_t selector, uint32_t own) {
    uint32_t k = (selector & 0x7f) % (own + kBaseCount);
    return k < own ? k + 1 : kBaseCodes[k - own];
}

int fuzzOne(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static sp<TestFingerprint> service = new TestFingerprint;
    static sp<BnHwFerroxBiometricsFingerprint> serviceStub =
        new BnHwFerroxBiometricsFingerprint(service);
    static sp<FuzzCallback> callback = new FuzzCallback;
    static sp<BnHwFerroxBiometricsFingerprintClientCallback> callbackStub =
        new BnHwFerroxBiometricsFingerprintClientCallback(callback);
    const bool toCallback = (data[0] & 0x80) != 0;
    const uint32_t code = codeFor(data[0], toCallback ? kCallbackCodes : kServiceCodes);
    const uint32_t flags = data[1] & IBinder::FLAG_ONEWAY;
    NoBinders codec;
    Parcel request;
    if (::android::hardware::details::BinderCodec::deserialize(data + 2, size - 2, {}, &codec,
                                                               &request) != ::android::OK) {
        return 0;
    }
    Parcel reply;
    if (toCallback) {
        callbackStub->onTransact(code, request, &reply, flags, [](Parcel&) {});
    } else {
        serviceStub->onTransact(code, request, &reply, flags, [](Parcel&) {});
    }
    return 0;
}

}  // namespace
}  // namespace fingerprinttest

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fingerprinttest::fuzzOne(data, size);
}
