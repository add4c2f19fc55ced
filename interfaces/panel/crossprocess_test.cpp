// The display-configuration interface served by one process and called by another, through a
// service-manager process of the test's own; replies are recorded as they arrived.
#include <androidtest/ChildProcess.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/ServiceManagerProcess.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidltest/DeathWatch.h>
#include <hidltest/WireChecks.h>
#include <vendor/panel/setup/1.0/BpHwDisplayConfig.h>

#include <chrono>
#include <memory>

#include "test/TestDisplayConfig.h"

namespace paneltest {
namespace {

using ::android::hidl::base::V1_0::DebugInfo;
using ::vendor::panel::setup::V1_0::BpHwDisplayConfig;
using namespace std::chrono_literals;

constexpr const char* kDescriptor = "vendor.panel.setup@1.0::IDisplayConfig";

class PanelAcrossProcesses : public ::testing::Test {
  protected:
    // The steps run in a fixed order: manager, serving child, wait for registration, lookup. Each
    // ASSERT ends the setup early, so a later step never runs on a null service.
    void SetUp() override {
        manager = std::make_unique<::android::test::ServiceManagerProcess>();
        ASSERT_TRUE(manager->running());
        // The child registers and then serves from its only thread of control here. A failed
        // registration makes it return 1 instead of joining the pool.
        server = std::make_unique<::android::test::ChildProcess>([] {
            sp<TestDisplayConfig> impl = new TestDisplayConfig;
            if (impl->registerAsService() != ::android::OK)
                return 1;
            ::android::hardware::joinRpcThreadpool();
            return 0;
        });
        // Registration happens in the child at its own pace, so a lookup made at once could miss
        // it. The wait is limited to ten seconds.
        ASSERT_TRUE(::android::test::waitForRegistration(kDescriptor, "default", 10s));
        service = IDisplayConfig::getService();
        ASSERT_NE(service, nullptr);
        // The recorder wraps the binder of the same remote object, and a second proxy is built
        // over it. Only calls made through `recorded` show up in `wire`; calls through `service`
        // bypass it.
        wire = new ::hidltest::RecordingBinder(::android::hardware::toBinder(service));
        recorded = new BpHwDisplayConfig(wire);
    }
    // Members are destroyed in reverse order, so the proxies let go first, then the serving child
    // ends, and the manager goes last.
    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
    std::unique_ptr<::android::test::ChildProcess> server;
    sp<IDisplayConfig> service;
    sp<::hidltest::RecordingBinder> wire;
    sp<IDisplayConfig> recorded;
};

TEST_F(PanelAcrossProcesses, IdentityOfTheRemoteObject) {
    EXPECT_TRUE(service->isRemote());
    EXPECT_EQ(toString(service), std::string("[class or subclass of ") + kDescriptor + "]@remote");
    std::vector<std::string> chain;
    ASSERT_TRUE(::android::test::interfaceChainOf(*service, &chain));
    EXPECT_EQ(chain, (std::vector<std::string>{kDescriptor, "android.hidl.base@1.0::IBase"}));
    size_t hashes = 0;
    // There is one hash for each interface in the chain: the display interface and IBase.
    ASSERT_TRUE(service->getHashChain([&](const auto& h) { hashes = h.size(); }).isOk());
    EXPECT_EQ(hashes, 2u);
    EXPECT_TRUE(service->ping().isOk());
}

TEST_F(PanelAcrossProcesses, ResultsAndStructuresCrossIntact) {
    EXPECT_EQ(int32_t(recorded->setActiveConfig(DisplayType::DISPLAY_VIRTUAL, 9)), 29);
    EXPECT_EQ(int32_t(recorded->controlPartialUpdate(DisplayType::DISPLAY_EXTERNAL, false)), 2);
    // Starts as the opposite of the expected answer, so false can only have come from the
    // callback.
    bool connected = true;
    ASSERT_TRUE(recorded
                    ->isDisplayConnected(DisplayType::DISPLAY_VIRTUAL,
                                         [&](int32_t, bool c) { connected = c; })
                    .isOk());
    EXPECT_FALSE(connected);
    DisplayAttributes attrs{};
    ASSERT_TRUE(recorded
                    ->getDisplayAttributes(5, DisplayType::DISPLAY_EXTERNAL,
                                           [&](int32_t, const DisplayAttributes& a) { attrs = a; })
                    .isOk());
    EXPECT_TRUE(attrs == attributesFor(5, DisplayType::DISPLAY_EXTERNAL)) << toString(attrs);
    DisplayHDRCapabilities caps, want;
    capabilitiesFor(DisplayType::DISPLAY_PRIMARY, &want);
    ASSERT_TRUE(
        recorded
            ->getHDRCapabilities(DisplayType::DISPLAY_PRIMARY,
                                 [&](int32_t, const DisplayHDRCapabilities& c) { caps = c; })
            .isOk());
    EXPECT_TRUE(caps == want) << toString(caps);

    // As they arrived from the other process: 28 bytes alone; 32 bytes and a child at 0.
    auto calls = wire->calls();
    // The five calls above, in order: index 3 is getDisplayAttributes and index 4 is
    // getHDRCapabilities. Adding a call before them shifts both indices.
    ASSERT_EQ(calls.size(), 5u);
    ASSERT_EQ(calls[3].reply.objects.size(), 1u);
    EXPECT_TRUE(::hidltest::isTopBuffer(calls[3].reply.objects[0], 28));
    const auto& hdr = calls[4].reply.objects;
    ASSERT_EQ(hdr.size(), 2u);
    EXPECT_TRUE(::hidltest::isTopBuffer(hdr[0], 32));
    // The primary display has three HDR types of four bytes each, which gives the 12 bytes.
    EXPECT_TRUE(::hidltest::isChild(hdr[1], 0, 0, 12));
}

TEST_F(PanelAcrossProcesses, DeathOfTheServiceTellsTheWholeCookie) {
    sp<::hidltest::DeathWatch> watch = new ::hidltest::DeathWatch;
    // Bits are set in both halves, the top one included. A cookie cut to 32 bits would arrive as 2
    // and fail the comparison.
    const uint64_t cookie = 0x8000000100000002ull;
    // The link has to be made while the service still lives, since the next call ends it.
    ASSERT_TRUE(service->linkToDeath(watch, cookie));
    auto ret = service->setCameraLaunchStatus(0xdead);
    EXPECT_TRUE(ret.isDeadObject()) << ret.description();
    ASSERT_TRUE(watch->waitForDeath());
    EXPECT_EQ(watch->seen(), (std::vector<uint64_t>{cookie}));
    EXPECT_TRUE(service->refreshScreen().isDeadObject());
}

}  // namespace
}  // namespace paneltest
