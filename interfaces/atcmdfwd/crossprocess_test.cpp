// The AT-command forwarding interface served by one process and called by another, through a
// service-manager process of the test's own; the reply is recorded as it arrived.
#include <androidtest/ChildProcess.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/ServiceManagerProcess.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidltest/DeathWatch.h>
#include <hidltest/WireChecks.h>
#include <vendor/orv/hardware/radio/atcmdfwd/1.0/BpHwAtCmdFwd.h>

#include <chrono>
#include <memory>

#include "test/TestAtCmdFwd.h"

namespace atcmdtest {
namespace {

using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::BpHwAtCmdFwd;
using namespace std::chrono_literals;

// Serves a TestAtCmdFwd from a child process and calls it from this one, so that requests, replies
// and a peer's death cross a real process boundary. SetUp starts the service manager, then the
// server, and waits for the registration before it fetches the service. The first test places a
// recording binder under a second proxy to see the raw reply; the second has the server kill
// itself in mid-call.
constexpr const char* kDescriptor = "vendor.orv.hardware.radio.atcmdfwd@1.0::IAtCmdFwd";

class AtCmdAcrossProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        manager = std::make_unique<::android::test::ServiceManagerProcess>();
        ASSERT_TRUE(manager->running());
        // This body runs in the child. A failed registration ends it with code 1, and the wait
        // below then gives up after ten seconds; otherwise the thread pool keeps it serving.
        server = std::make_unique<::android::test::ChildProcess>([] {
            sp<TestAtCmdFwd> impl = new TestAtCmdFwd;
            if (impl->registerAsService() != ::android::OK)
                return 1;
            ::android::hardware::joinRpcThreadpool();
            return 0;
        });
        ASSERT_TRUE(::android::test::waitForRegistration(kDescriptor, "default", 10s));
        service = IAtCmdFwd::getService();
        ASSERT_NE(service, nullptr);
    }
    // Members are destroyed in reverse order: the proxy goes first, then the server, and the
    // manager they both depend on last.
    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
    std::unique_ptr<::android::test::ChildProcess> server;
    sp<IAtCmdFwd> service;
};

TEST_F(AtCmdAcrossProcesses, CommandAndResponseCrossIntact) {
    EXPECT_TRUE(service->isRemote());
    EXPECT_EQ(toString(service), std::string("[class or subclass of ") + kDescriptor + "]@remote");
    std::vector<std::string> chain;
    ASSERT_TRUE(::android::test::interfaceChainOf(*service, &chain));
    EXPECT_EQ(chain, (std::vector<std::string>{kDescriptor, "android.hidl.base@1.0::IBase"}));

    // Wraps the binder beneath the service in a recorder; the new proxy over it reaches the same
    // remote object.
    sp<::hidltest::RecordingBinder> wire =
        new ::hidltest::RecordingBinder(::android::hardware::toBinder(service));
    sp<IAtCmdFwd> recorded = new BpHwAtCmdFwd(wire);
    for (uint32_t num : {0u, 44u, 0xffffffffu}) {
        AtCmd cmd = sampleCommand(num);
        // A long text in the last slot lengthens both the request and the response that spells it.
        cmd.token.items[43] = std::string(3000, 'z');
        AtCmdResponse got;
        ASSERT_TRUE(recorded->processAtCmd(cmd, [&](const AtCmdResponse& r) { got = r; }).isOk());
        EXPECT_EQ(got.result, AtCmdResult::ATCMD_RESULT_OK);
        EXPECT_EQ(std::string(got.response), spell(cmd)) << num;
    }
    // What arrived from the other process: a 24-byte response with its text linked at 8.
    AtCmd first = sampleCommand(0);
    // Rebuilds the command of the first pass, num 0, to work out the length of the text in
    // calls[0].
    first.token.items[43] = std::string(3000, 'z');
    auto calls = wire->calls();
    ASSERT_EQ(calls.size(), 3u);
    const auto& rep = calls[0].reply.objects;
    ASSERT_EQ(rep.size(), 2u);
    EXPECT_TRUE(::hidltest::isTopBuffer(rep[0], 24));
    EXPECT_TRUE(::hidltest::isChild(rep[1], 0, 8, spell(first).size() + 1));
}

// The cookie is 64 bits wide in a process of either word size.
TEST_F(AtCmdAcrossProcesses, PeerKilledMidCallTellsTheWholeCookie) {
    sp<::hidltest::DeathWatch> watch = new ::hidltest::DeathWatch;
    // The two halves differ, so a cookie cut to 32 bits would arrive as 0x76543210 and be noticed.
    const uint64_t cookie = 0xfedcba9876543210ull;
    ASSERT_TRUE(service->linkToDeath(watch, cookie));
    AtCmd cmd = sampleCommand(1);
    // On this name the implementation kills its own process before it runs the callback, so no
    // reply can arrive.
    cmd.name = "die";
    bool called = false;
    auto ret = service->processAtCmd(cmd, [&](const AtCmdResponse&) { called = true; });
    EXPECT_TRUE(ret.isDeadObject()) << ret.description();
    EXPECT_FALSE(called);
    // The death notice is separate from the failed call and may come later, so the test waits for
    // it before reading what was seen.
    ASSERT_TRUE(watch->waitForDeath());
    EXPECT_EQ(watch->seen(), (std::vector<uint64_t>{cookie}));
}

}  // namespace
}  // namespace atcmdtest
