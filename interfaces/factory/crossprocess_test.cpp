// The factory interface served by one process and called by another, through a service-manager
// process of the test's own.
#include <androidtest/ChildProcess.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/ServiceManagerProcess.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <vendor/orv/hardware/factory/1.0/BpHwFactory.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "test/TestFactory.h"

namespace factorytest {
namespace {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_vec;
using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;
using namespace std::chrono_literals;

// A literal rather than IFactory::descriptor, so the chain and text checks compare against an
// independent value.
constexpr const char* kDescriptor = "vendor.orv.hardware.factory@1.0::IFactory";

// Records the cookies of death notices. The notice does not arrive on the test's own call path, so
// the mutex guards the list and tests take it before reading cookies.
struct DeathWatch : public ::android::hardware::hidl_death_recipient {
    void serviceDied(uint64_t cookie, const wp<IBase>&) override {
        std::lock_guard<std::mutex> lock(mutex);
        cookies.push_back(cookie);
        died.notify_all();
    }
    bool waitForDeath() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before sleeping, so a death reported before the wait began still
        // counts. The result is false if ten seconds pass without one.
        return died.wait_for(lock, 10s, [this] { return !cookies.empty(); });
    }
    std::mutex mutex;
    std::condition_variable died;
    std::vector<uint64_t> cookies;
};

class FactoryAcrossProcesses : public ::testing::Test {
  protected:
    // The order matters: the server needs a running manager to register with, and the lookup needs
    // the finished registration. The implementation is created inside the child, so this process
    // holds nothing but the proxy.
    void SetUp() override {
        manager = std::make_unique<::android::test::ServiceManagerProcess>();
        ASSERT_TRUE(manager->running());
        server = std::make_unique<::android::test::ChildProcess>([] {
            sp<TestFactory> impl = new TestFactory;
            if (impl->registerAsService() != ::android::OK)
                return 1;
            ::android::hardware::joinRpcThreadpool();
            return 0;
        });
        ASSERT_TRUE(::android::test::waitForRegistration(kDescriptor, "default", 10s));
        factory = IFactory::getService();
        ASSERT_NE(factory, nullptr);
    }

    // Members are destroyed in reverse order: the proxy goes first, then the server, and the
    // manager last.
    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
    std::unique_ptr<::android::test::ChildProcess> server;
    sp<IFactory> factory;
};

TEST_F(FactoryAcrossProcesses, EveryMethodCarriesItsArgumentsAndResults) {
    EXPECT_TRUE(factory->isRemote());
    EXPECT_EQ(toString(factory), std::string("[class or subclass of ") + kDescriptor + "]@remote");
    FactoryResult got;
    int called = 0;
    // The callback runs before runApp returns, so it may capture locals by reference and got can
    // be read straight after.
    ASSERT_TRUE(factory
                    ->runApp("camera", "selftest --all", true,
                             [&](const FactoryResult& r) {
                                 got = r;
                                 ++called;
                             })
                    .isOk());
    EXPECT_EQ(called, 1);
    EXPECT_EQ(toString(got), "{.result = SUCCESS, .data = \"camera|selftest --all\"}");
    // A long text and an empty one: 5000 characters, the separator and nothing after it make 5001.
    ASSERT_TRUE(
        factory->runApp(std::string(5000, 'x'), "", false, [&](const FactoryResult& r) { got = r; })
            .isOk());
    EXPECT_EQ(got.result, IResultType::FAILED);
    EXPECT_EQ(got.data.size(), 5001u);
    ASSERT_TRUE(factory->getSmbStatus([&](const FactoryResult& r) { got = r; }).isOk());
    EXPECT_EQ(std::string(got.data), "smb:charging");
    EXPECT_TRUE(factory->enterShipMode());
    // The charger call returns its argument and the wifi call the opposite, so a lost or constant
    // argument would show in one of the pairs.
    EXPECT_TRUE(factory->chargerEnable(true));
    EXPECT_FALSE(factory->chargerEnable(false));
    EXPECT_FALSE(factory->wifiEnable(true));
    EXPECT_TRUE(factory->wifiEnable(false));
}

TEST_F(FactoryAcrossProcesses, BaseMethodsOfTheRemoteObject) {
    std::vector<std::string> chain;
    ASSERT_TRUE(::android::test::interfaceChainOf(*factory, &chain));
    EXPECT_EQ(chain, (std::vector<std::string>{kDescriptor, "android.hidl.base@1.0::IBase"}));
    // Zeroed first, so a pid of -1 can have come from nowhere but the callback.
    DebugInfo info{};
    ASSERT_TRUE(factory->getDebugInfo([&](const DebugInfo& i) { info = i; }).isOk());
    EXPECT_EQ(info.pid, -1);  // not a debuggable build
    EXPECT_TRUE(factory->ping().isOk());
}

// The command name "die" is expected to end the server while the call is waiting. The caller must
// get a dead-object error, its callback must not run, and the recipient must receive the cookie it
// was linked with.
TEST_F(FactoryAcrossProcesses, PeerKilledMidCall) {
    sp<DeathWatch> watch = new DeathWatch;
    ASSERT_TRUE(factory->linkToDeath(watch, 42));
    bool called = false;
    auto ret = factory->runApp("die", "", true, [&](const FactoryResult&) { called = true; });
    EXPECT_FALSE(ret.isOk());
    EXPECT_TRUE(ret.isDeadObject()) << ret.description();
    EXPECT_FALSE(called);
    ASSERT_TRUE(watch->waitForDeath());
    // waitForDeath released the lock on return, so it is taken again to read the list.
    std::lock_guard<std::mutex> lock(watch->mutex);
    EXPECT_EQ(watch->cookies, (std::vector<uint64_t>{42}));
    // Later calls fail at once instead of hanging.
    EXPECT_TRUE(factory->enterShipMode().isDeadObject());
}

TEST_F(FactoryAcrossProcesses, UnlinkedRecipientIsNotTold) {
    sp<DeathWatch> linked = new DeathWatch;
    sp<DeathWatch> unlinked = new DeathWatch;
    sp<DeathWatch> never = new DeathWatch;
    ASSERT_TRUE(factory->linkToDeath(linked, 1));
    ASSERT_TRUE(factory->linkToDeath(unlinked, 2));
    EXPECT_TRUE(factory->unlinkToDeath(unlinked));
    // The first unlink removed the link, so a second finds nothing, just as for a recipient that
    // was never linked.
    EXPECT_FALSE(factory->unlinkToDeath(unlinked));
    EXPECT_FALSE(factory->unlinkToDeath(never));
    server->kill();
    // Waiting on the recipient that is still linked shows that the death was noticed, so the
    // other's empty list is not merely a sign of checking too early.
    ASSERT_TRUE(linked->waitForDeath());
    std::lock_guard<std::mutex> lock(unlinked->mutex);
    EXPECT_TRUE(unlinked->cookies.empty());
}

}  // namespace
}  // namespace factorytest
