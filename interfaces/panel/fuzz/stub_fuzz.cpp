// Random requests to the display-configuration stub.
#include <hidltest/StubFuzz.h>
#include <vendor/panel/setup/1.0/BnHwDisplayConfig.h>

namespace {

using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::panel::setup::V1_0::IDisplayConfig;
using DisplayType = IDisplayConfig::DisplayType;

// Uses every argument, so that a bad read shows up under the sanitizers.
struct FuzzDisplayConfig : public IDisplayConfig {
    // Methods with a result callback call it exactly once. The stub aborts on a missing or second
    // call, which the fuzzer would count as a crash.
    Return<void> isDisplayConnected(DisplayType d, isDisplayConnected_cb cb) override {
        cb(int32_t(d), d == DisplayType::DISPLAY_PRIMARY);
        return Void();
    }
    Return<int32_t> setSecondayDisplayStatus(DisplayType d, DisplayExternalStatus s) override {
        // XOR brings both arguments into the result and can't overflow, whatever 32-bit values the
        // request held.
        return int32_t(d) ^ int32_t(s);
    }
    Return<int32_t> configureDynRefeshRate(DisplayDynRefreshRateOp op, uint32_t r) override {
        return int32_t(op) ^ int32_t(r);
    }
    Return<void> getConfigCount(DisplayType d, getConfigCount_cb cb) override {
        cb(0, uint32_t(d));
        return Void();
    }
    Return<void> getActiveConfig(DisplayType d, getActiveConfig_cb cb) override {
        cb(0, uint32_t(d));
        return Void();
    }
    Return<int32_t> setActiveConfig(DisplayType d, uint32_t c) override {
        return int32_t(d) ^ int32_t(c);
    }
    Return<void> getDisplayAttributes(uint32_t c, DisplayType d,
                                      getDisplayAttributes_cb cb) override {
        DisplayAttributes a{};
        a.vsyncPeriod = c;
        // The display type is reused as a port type without a range check, so the reply also
        // carries values that have no enumerator.
        a.panelType = static_cast<DisplayPortType>(d);
        // Only the lowest bit counts, so the bool is 0 or 1 for any input: c = 6 gives false, c =
        // 7 gives true.
        a.isYuv = c & 1;
        cb(0, a);
        return Void();
    }
    Return<int32_t> setPanelBrightness(uint32_t l) override { return int32_t(l); }
    Return<void> getPanelBrightness(getPanelBrightness_cb cb) override {
        cb(0, 1);
        return Void();
    }
    Return<int32_t> minHdcpEncryptionLevelChanged(DisplayType d, uint32_t l) override {
        return int32_t(d) ^ int32_t(l);
    }
    Return<int32_t> refreshScreen() override { return 0; }
    Return<int32_t> controlPartialUpdate(DisplayType d, bool e) override { return int32_t(d) + e; }
    Return<int32_t> toggleScreenUpdate(bool on) override { return on; }
    Return<int32_t> setIdleTimeout(uint32_t v) override { return int32_t(v); }
    Return<void> getHDRCapabilities(DisplayType d, getHDRCapabilities_cb cb) override {
        DisplayHDRCapabilities c{};
        // One element is enough to make the reply carry a child buffer besides the structure
        // itself.
        c.supportedHdrTypes = hidl_vec<int32_t>{int32_t(d)};
        cb(0, c);
        return Void();
    }
    Return<int32_t> setCameraLaunchStatus(uint32_t on) override { return int32_t(on); }
    Return<void> displayBWTransactionPending(displayBWTransactionPending_cb cb) override {
        cb(0, false);
        return Void();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Stub and code list are built on the first input and kept for later ones. The implementation
    // has no fields, so no input leaves state in it that could change the outcome of the next.
    static ::android::sp<::vendor::panel::setup::V1_0::BnHwDisplayConfig> stub =
        new ::vendor::panel::setup::V1_0::BnHwDisplayConfig(new FuzzDisplayConfig);
    // 17 is the highest method code of the interface, that of displayBWTransactionPending. A
    // method added to the interface needs a higher number here to be reached.
    static const std::vector<uint32_t> codes = ::hidltest::fuzzCodes(17);
    ::hidltest::fuzzStub(*stub, codes, data, size);
    // Zero lets libFuzzer keep the input in its corpus when it finds new coverage.
    return 0;
}
