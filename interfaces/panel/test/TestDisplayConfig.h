// An IDisplayConfig whose results are functions of its arguments, so that a test can tell that
// each argument and result crossed intact. It keeps a line per call with what it received.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <vendor/panel/setup/1.0/IDisplayConfig.h>

namespace paneltest {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::panel::setup::V1_0::IDisplayConfig;
using DisplayType = IDisplayConfig::DisplayType;
using DisplayExternalStatus = IDisplayConfig::DisplayExternalStatus;
using DisplayDynRefreshRateOp = IDisplayConfig::DisplayDynRefreshRateOp;
using DisplayPortType = IDisplayConfig::DisplayPortType;
using DisplayAttributes = IDisplayConfig::DisplayAttributes;
using DisplayHDRCapabilities = IDisplayConfig::DisplayHDRCapabilities;

// Padding included, so that the bytes a reply carries are the same on every run.
inline DisplayAttributes attributesFor(uint32_t config, DisplayType dpy) {
    DisplayAttributes a;
    std::memset(&a, 0, sizeof a);
    // The values follow the arguments: config 1 gives a period of 16666667 with isYuv true, config
    // 2 gives 16666668 with isYuv false.
    a.vsyncPeriod = 16666666 + config;
    a.xRes = 1080;
    a.yRes = 2160 + static_cast<uint32_t>(dpy);
    // Both dpi values are exact in binary floating point, so a test can compare them with plain
    // equality.
    a.xDpi = 403.25f;
    a.yDpi = 160.0f;
    a.panelType = DisplayPortType::DISPLAY_PORT_DSI;
    a.isYuv = config % 2 == 1;
    return a;
}

// Fills the caller's object in place, since copying a struct need not carry its padding bytes
// along. Only the padding is cleared, not the whole struct, because supportedHdrTypes is an
// already constructed hidl_vec that a memset would overwrite.
inline void capabilitiesFor(DisplayType dpy, DisplayHDRCapabilities* caps) {
    // Offset 28 is the 16 bytes of the hidl_vec plus three 4-byte floats; the struct's 8-byte
    // alignment rounds its size up to 32. A change of the fields must change this offset too.
    std::memset(reinterpret_cast<char*>(caps) + 28, 0, 4);  // the padding after the floats
    // The primary display gets three entries, one of them negative, and every other display gets
    // an empty vector, so both shapes can be exercised.
    caps->supportedHdrTypes =
        dpy == DisplayType::DISPLAY_PRIMARY ? hidl_vec<int32_t>{1, 2, -3} : hidl_vec<int32_t>{};
    caps->maxLuminance = 500.5f;
    caps->maxAvgLuminance = 250.25f;
    caps->minLuminance = 0.0625f;
}

// Each method notes its arguments first and then answers, so a call is on record even when its
// callback is withheld.
struct TestDisplayConfig : public IDisplayConfig {
    // How many times reply() runs the callback. Methods that return int32_t directly ignore it.
    enum class Callback { Once, Twice, Never };
    Callback callback = Callback::Once;

    Return<void> isDisplayConnected(DisplayType dpy, isDisplayConnected_cb cb) override {
        note("isDisplayConnected " + std::to_string(int(dpy)));
        reply(cb, 100 + int32_t(dpy), dpy == DisplayType::DISPLAY_PRIMARY);
        return Void();
    }
    Return<int32_t> setSecondayDisplayStatus(DisplayType dpy,
                                             DisplayExternalStatus status) override {
        note("setSecondayDisplayStatus " + std::to_string(int(dpy)) + " " +
             std::to_string(int(status)));
        // Swapped arguments show up in the result: values 1 and 2 give 18, while 2 and 1 give 33.
        return int32_t(dpy) * 16 + int32_t(status);
    }
    Return<int32_t> configureDynRefeshRate(DisplayDynRefreshRateOp op, uint32_t rate) override {
        note("configureDynRefeshRate " + std::to_string(int(op)) + " " + std::to_string(rate));
        return int32_t(rate) - int32_t(op);
    }
    Return<void> getConfigCount(DisplayType dpy, getConfigCount_cb cb) override {
        note("getConfigCount " + std::to_string(int(dpy)));
        reply(cb, 0, 3u + uint32_t(dpy));
        return Void();
    }
    Return<void> getActiveConfig(DisplayType dpy, getActiveConfig_cb cb) override {
        note("getActiveConfig " + std::to_string(int(dpy)));
        // A negative status beside a count near the top of the unsigned range, so a lost sign or a
        // narrowed value becomes visible.
        reply(cb, -2, 0xfffffff0u + uint32_t(dpy));
        return Void();
    }
    Return<int32_t> setActiveConfig(DisplayType dpy, uint32_t config) override {
        note("setActiveConfig " + std::to_string(int(dpy)) + " " + std::to_string(config));
        // The sum is done in unsigned arithmetic, where wrapping is defined: 0x80000001 * 3 leaves
        // 0x80000003 before dpy is added.
        return int32_t(config * 3u + uint32_t(dpy));  // wraps like the wire value
    }
    Return<void> getDisplayAttributes(uint32_t config, DisplayType dpy,
                                      getDisplayAttributes_cb cb) override {
        note("getDisplayAttributes " + std::to_string(config) + " " + std::to_string(int(dpy)));
        reply(cb, int32_t(config), attributesFor(config, dpy));
        return Void();
    }
    Return<int32_t> setPanelBrightness(uint32_t level) override {
        note("setPanelBrightness " + std::to_string(level));
        // Kept for getPanelBrightness, which makes the order of these two calls matter.
        brightness = level;
        return -int32_t(level);
    }
    Return<void> getPanelBrightness(getPanelBrightness_cb cb) override {
        note("getPanelBrightness");
        reply(cb, 1, brightness);
        return Void();
    }
    Return<int32_t> minHdcpEncryptionLevelChanged(DisplayType dpy, uint32_t level) override {
        note("minHdcpEncryptionLevelChanged " + std::to_string(int(dpy)) + " " +
             std::to_string(level));
        return int32_t(level) + 1000 * int32_t(dpy);
    }
    Return<int32_t> refreshScreen() override {
        note("refreshScreen");
        return 11;
    }
    Return<int32_t> controlPartialUpdate(DisplayType dpy, bool enable) override {
        note("controlPartialUpdate " + std::to_string(int(dpy)) + " " + std::to_string(enable));
        // The lowest bit carries enable and the bits above it carry dpy.
        return int32_t(dpy) * 2 + enable;
    }
    Return<int32_t> toggleScreenUpdate(bool on) override {
        note("toggleScreenUpdate " + std::to_string(on));
        return on ? 13 : -13;
    }
    Return<int32_t> setIdleTimeout(uint32_t value) override {
        note("setIdleTimeout " + std::to_string(value));
        // Halving keeps every uint32_t within int32_t: 0xffffffff becomes 0x7fffffff. Neighbours
        // such as 4000 and 4001 both give 2000.
        return int32_t(value / 2);
    }
    Return<void> getHDRCapabilities(DisplayType dpy, getHDRCapabilities_cb cb) override {
        note("getHDRCapabilities " + std::to_string(int(dpy)));
        DisplayHDRCapabilities caps;
        capabilitiesFor(dpy, &caps);
        // The callback sees a local that dies when this method returns, so a receiver that wants
        // the data later must copy it.
        reply(cb, 0, caps);
        return Void();
    }
    Return<int32_t> setCameraLaunchStatus(uint32_t on) override {
        note("setCameraLaunchStatus " + std::to_string(on));
        // This value kills the process hosting the object before any answer is given, so use it
        // only where that process is not the test's own.
        if (on == 0xdead)
            ::kill(::getpid(), SIGKILL);
        return int32_t(on) + 16;
    }
    Return<void> displayBWTransactionPending(displayBWTransactionPending_cb cb) override {
        note("displayBWTransactionPending");
        reply(cb, 17, true);
        return Void();
    }

    // Returns a copy taken under the lock, so the caller can walk it while further calls are being
    // noted.
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // What getPanelBrightness reports until the first setPanelBrightness.
    uint32_t brightness = 255;

  private:
    void note(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(line);
    }
    template <typename Cb, typename A, typename B>
    void reply(const Cb& cb, const A& a, const B& b) {
        // Once passes only this test, Twice passes both and Never passes neither, giving one, two
        // or no runs of cb.
        if (callback != Callback::Never)
            cb(a, b);
        if (callback == Callback::Twice)
            cb(a, b);
    }
    // Guards calls only; callback and brightness are accessed without it.
    std::mutex mutex;
    std::vector<std::string> calls;
};

}  // namespace paneltest
