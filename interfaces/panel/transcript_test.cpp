// One wire format at every word size: a fixed set of calls is recorded, request and reply bytes
// with the links of child buffers masked, and compared with the one committed transcript that
// the 32-bit and the 64-bit builds both check. After an intended change of the wire, rerun with
// PANEL_UPDATE_TRANSCRIPT=1 and review the diff.
#include <gtest/gtest.h>
#include <hidltest/WireRecorder.h>
#include <vendor/panel/setup/1.0/BnHwDisplayConfig.h>
#include <vendor/panel/setup/1.0/BpHwDisplayConfig.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "test/TestDisplayConfig.h"

namespace paneltest {
namespace {

using ::vendor::panel::setup::V1_0::BnHwDisplayConfig;
using ::vendor::panel::setup::V1_0::BpHwDisplayConfig;

// Sends every call from the proxy through the recorder into the stub and on to impl, all in this
// process, then turns the recorded transactions into text. The calls, their arguments and their
// order are part of the transcript, so changing any of them changes the expected file.
std::string recordFixedCalls() {
    sp<TestDisplayConfig> impl = new TestDisplayConfig;
    sp<::hidltest::RecordingBinder> wire =
        new ::hidltest::RecordingBinder(new BnHwDisplayConfig(impl));
    sp<IDisplayConfig> p = new BpHwDisplayConfig(wire);
    std::vector<std::string> names;
    // The call has already run when done() is entered, because its isOk() is an argument. The name
    // is stored even after a failure, so that names stays in step with the recorded transactions.
    auto done = [&](const char* name, bool ok) {
        EXPECT_TRUE(ok) << name;
        names.push_back(name);
    };
    // The callbacks here are empty because only the bytes on the wire matter; the values are not
    // checked.
    done("isDisplayConnected",
         p->isDisplayConnected(DisplayType::DISPLAY_EXTERNAL, [](int32_t, bool) {}).isOk());
    done("setSecondayDisplayStatus",
         p->setSecondayDisplayStatus(DisplayType::DISPLAY_EXTERNAL,
                                     DisplayExternalStatus::EXTERNAL_ONLINE)
             .isOk());
    done(
        "configureDynRefeshRate",
        p->configureDynRefeshRate(DisplayDynRefreshRateOp::SET_BINDER_DYN_REFRESH_RATE, 60).isOk());
    done("getConfigCount",
         p->getConfigCount(DisplayType::DISPLAY_PRIMARY, [](int32_t, uint32_t) {}).isOk());
    done("getActiveConfig",
         p->getActiveConfig(DisplayType::DISPLAY_VIRTUAL, [](int32_t, uint32_t) {}).isOk());
    // The top bit is set, so the reply shows the wrapped product from TestDisplayConfig as well as
    // a large request value.
    done("setActiveConfig", p->setActiveConfig(DisplayType::INVALID, 0x80000001u).isOk());
    done("getDisplayAttributes", p->getDisplayAttributes(1, DisplayType::DISPLAY_PRIMARY,
                                                         [](int32_t, const DisplayAttributes&) {})
                                     .isOk());
    // Must come before getPanelBrightness, whose reply then carries 128 instead of the initial
    // 255.
    done("setPanelBrightness", p->setPanelBrightness(128).isOk());
    done("getPanelBrightness", p->getPanelBrightness([](int32_t, uint32_t) {}).isOk());
    done("minHdcpEncryptionLevelChanged",
         p->minHdcpEncryptionLevelChanged(DisplayType::DISPLAY_EXTERNAL, 2).isOk());
    done("refreshScreen", p->refreshScreen().isOk());
    done("controlPartialUpdate",
         p->controlPartialUpdate(DisplayType::DISPLAY_PRIMARY, true).isOk());
    done("toggleScreenUpdate", p->toggleScreenUpdate(false).isOk());
    done("setIdleTimeout", p->setIdleTimeout(4000).isOk());
    // Asked twice: the primary display answers with a three-element vector and the external one
    // with an empty vector, so both forms are recorded.
    done("getHDRCapabilities",
         p->getHDRCapabilities(DisplayType::DISPLAY_PRIMARY, [](int32_t,
                                                                const DisplayHDRCapabilities&) {
          }).isOk());
    done("getHDRCapabilities",
         p->getHDRCapabilities(DisplayType::DISPLAY_EXTERNAL, [](int32_t,
                                                                 const DisplayHDRCapabilities&) {
          }).isOk());
    done("setCameraLaunchStatus", p->setCameraLaunchStatus(1).isOk());
    done("displayBWTransactionPending",
         p->displayBWTransactionPending([](int32_t, bool) {}).isOk());

    auto calls = wire->calls();
    // Names and transactions are paired by index, which holds only if each call made exactly one
    // transaction. On a mismatch the loop below stops at the shorter list.
    EXPECT_EQ(calls.size(), names.size());
    std::string text;
    for (size_t i = 0; i < calls.size() && i < names.size(); ++i) {
        // The code and flags are in the header line, so a renumbered method shows up even if its
        // payload is unchanged.
        text += "== " + names[i] + " code " + std::to_string(calls[i].code) + " flags " +
                std::to_string(calls[i].flags) + "\n";
        text += "-- request\n" + ::hidltest::wireText(calls[i].request);
        text += "-- reply\n" + ::hidltest::wireText(calls[i].reply);
    }
    return text;
}

TEST(PanelWire, SameBytesAtEveryWordSize) {
    const std::string recorded = recordFixedCalls();
    // Only the presence of the variable counts; setting it to 0 also rewrites the file.
    if (std::getenv("PANEL_UPDATE_TRANSCRIPT") != nullptr) {
        // The temporary stream is flushed and closed at the end of this statement, so the read
        // below sees the new content. Binary mode keeps line ends untouched on both sides.
        std::ofstream(PANEL_TRANSCRIPT, std::ios::binary) << recorded;
    }
    std::ifstream in(PANEL_TRANSCRIPT, std::ios::binary);
    ASSERT_TRUE(in.good()) << PANEL_TRANSCRIPT;
    std::ostringstream committed;
    committed << in.rdbuf();
    // Line by line, so that a difference names its call.
    std::istringstream want(committed.str()), got(recorded);
    // call holds the latest "== " header, which names the transaction in a failure message.
    std::string w, g, call;
    size_t line = 0;
    while (std::getline(want, w)) {
        ++line;
        if (w.rfind("== ", 0) == 0)
            call = w;
        // Stops here, as there is nothing left to compare, whereas the EXPECT_EQ below goes on and
        // reports every differing line.
        ASSERT_TRUE(std::getline(got, g)) << "recording ends before line " << line;
        EXPECT_EQ(g, w) << "line " << line << " of " << call;
    }
    // The loop ends with the transcript, so extra recorded lines would otherwise pass unnoticed.
    EXPECT_FALSE(std::getline(got, g)) << "recording has more lines than the transcript";
}

}  // namespace
}  // namespace paneltest
