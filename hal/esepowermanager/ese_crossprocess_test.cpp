// eSE holders that are real client processes: a holder killed while it holds the element is
// removed through its death notification, and the last one's death switches the element off.
#include <androidtest/ChildProcess.h>
#include <androidtest/LogRecorder.h>
#include <androidtest/ServiceManagerProcess.h>
#include <gtest/gtest.h>
#include <haltest/DeathWatch.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/IPCThreadState.h>
#include <log/log.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "EsePowerManager.h"
#include "test_element.h"

namespace esetest {
namespace {

using ::android::sp;
using ::android::wp;
using ::android::hardware::IPCThreadState;
using ::android::hardware::Return;
using ::android::hidl::base::V1_0::IBase;
using ::vendor::orv::esepowermanager::V1_0::IEsePowerManager;
using ::vendor::orv::esepowermanager::V1_0::implementation::HIDL_FETCH_IEsePowerManager;
using ::vendor::orv::esepowermanager::V1_0::implementation::resetEseProcessState;
using haltest::DeathWatch;
using namespace std::chrono_literals;

constexpr const char* kDescriptor = "vendor.orv.esepowermanager@1.0::IEsePowerManager";
constexpr const char* kTag = "eSEPowerManager";

// Serves the real manager and keeps each holder's token with the caller's pid.
struct ObservedManager : public IEsePowerManager {
    Return<int32_t> powerOn(const sp<IBase>& callback) override {
        pid_t pid = IPCThreadState::self()->getCallingPid();
        int32_t result = real->powerOn(callback);
        // Linked after the manager's own link, so told after the manager was; and before the
        // client goes on, so that it cannot end first.
        sp<DeathWatch> died = new DeathWatch;
        bool linked = callback != nullptr && callback->linkToDeath(died, 0);
        std::lock_guard<std::mutex> lock(mutex);
        tokens.push_back({pid, callback, result, linked ? died : sp<DeathWatch>()});
        changed.notify_all();
        return result;
    }
    Return<int32_t> powerOff() override {
        int32_t result = real->powerOff();
        std::lock_guard<std::mutex> lock(mutex);
        ++offs;
        changed.notify_all();
        return result;
    }
    Return<int32_t> getState() override { return real->getState(); }
    Return<int32_t> killall() override { return real->killall(); }

    struct Call {
        pid_t pid;
        sp<IBase> token;
        int32_t result;
        sp<DeathWatch> died;
    };
    bool waitForPowerOns(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return tokens.size() >= n; });
    }
    Call call(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return tokens[i];
    }

    sp<IEsePowerManager> real = HIDL_FETCH_IEsePowerManager("default");
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> tokens;
    int offs = 0;
};


struct Token : public IBase {};

// A holder: powers on with a token of its own; with letGo it powers off again and ends,
// otherwise it holds until it is killed.
int holder(bool letGo) {
    sp<IEsePowerManager> ese = IEsePowerManager::getService();
    if (ese == nullptr)
        return 10;
    sp<IBase> token = new Token;
    auto on = ese->powerOn(token);
    if (!on.isOk() || on != 1)
        return 11;
    if (letGo) {
        auto off = ese->powerOff();
        return off.isOk() && off == 0 ? 0 : 12;
    }
    pause();
    return 0;
}

class EseAcrossProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        resetEseProcessState();
        manager = std::make_unique<::android::test::ServiceManagerProcess>();
        ASSERT_TRUE(manager->running());
        // Forked before this process starts its binder threads.
        first = std::make_unique<::android::test::ChildProcess>(
            [] { return holder(false); }, ::android::test::ChildProcess::Start::kOnRelease);
        second = std::make_unique<::android::test::ChildProcess>(
            [] { return holder(false); }, ::android::test::ChildProcess::Start::kOnRelease);
        leaving = std::make_unique<::android::test::ChildProcess>(
            [] { return holder(true); }, ::android::test::ChildProcess::Start::kOnRelease);
        service = new ObservedManager;
        ASSERT_EQ(service->registerAsService(), ::android::OK);
        ASSERT_TRUE(::android::test::waitForRegistration(kDescriptor, "default", 10s));
    }
    void TearDown() override {
        first.reset();
        second.reset();
        leaving.reset();
        manager.reset();
        resetEseProcessState();
    }
    int logged(const std::string& message) const {
        int n = 0;
        for (const auto& e : log.entries())
            n += e.tag == kTag && e.message == message;
        return n;
    }

    halos::fake::FakeOs os;
    TestElement element{os};
    ::android::test::LogRecorder log;
    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
    std::unique_ptr<::android::test::ChildProcess> first, second, leaving;
    sp<ObservedManager> service;
};

TEST_F(EseAcrossProcesses, KilledHoldersAreRemovedAndTheLastOneSwitchesTheElementOff) {
    first->release();
    ASSERT_TRUE(service->waitForPowerOns(1));
    second->release();
    ASSERT_TRUE(service->waitForPowerOns(2));
    auto a = service->call(0);
    auto b = service->call(1);
    ASSERT_EQ(a.result, 1);
    ASSERT_EQ(b.result, 1);
    ASSERT_TRUE(a.token->isRemote());
    EXPECT_EQ(a.pid, first->pid());
    EXPECT_TRUE(element.isPowered());

    ASSERT_NE(a.died, nullptr);
    ASSERT_NE(b.died, nullptr);
    first->kill();
    ASSERT_TRUE(a.died->wait());
    EXPECT_EQ(logged("Client died - PID :  " + std::to_string(first->pid())), 1);
    EXPECT_TRUE(element.isPowered());

    second->kill();
    ASSERT_TRUE(b.died->wait());
    EXPECT_EQ(logged("Client died - PID :  " + std::to_string(second->pid())), 1);
    EXPECT_FALSE(element.isPowered());
    EXPECT_EQ(logged("eSE powered OFF -no more Pids in the map"), 1);
}

TEST_F(EseAcrossProcesses, AHolderThatLetsGoIsNotMournedWhenItEnds) {
    leaving->release();
    ASSERT_TRUE(service->waitForPowerOns(1));
    auto c = service->call(0);
    ASSERT_NE(c.died, nullptr);
    int status = leaving->wait(10s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(element.isPowered());
    ASSERT_TRUE(c.died->wait());
    EXPECT_EQ(logged("Client died - PID :  " + std::to_string(leaving->pid())), 0);
}

}  // namespace
}  // namespace esetest
