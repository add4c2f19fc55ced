// ANT clients in processes of their own: a client's death closes its session, but not the session
// of a client that came after it.
#include <androidtest/ChildProcess.h>
#include <androidtest/LogRecorder.h>
#include <androidtest/ServiceManagerProcess.h>
#include <gtest/gtest.h>
#include <haltest/DeathWatch.h>
#include <hci/DataHandlerControl.h>
#include <hidl/HidlTransportSupport.h>
#include <unistd.h>

#include <memory>

#include "AntHci.h"
#include "TestCallbacks.h"

namespace anttest {
namespace {

using ::android::sp;
using ::android::wp;
using ::android::hardware::bluetooth::V1_0::implementation::HCI_PACKET_TYPE_ANT_DATA;
using ::android::hardware::bluetooth::V1_0::implementation::TYPE_ANT;
using ::android::hardware::bluetooth::V1_0::implementation::testing::DataHandlerControl;
using ::android::hidl::base::V1_0::IBase;
using ::com::velmarin::orv::ant::V1_0::IAntHci;
using ::com::velmarin::orv::ant::V1_0::implementation::HIDL_FETCH_IAntHci;
using namespace std::chrono_literals;

constexpr const char* kDescriptor = "com.velmarin.orv.ant@1.0::IAntHci";
constexpr const char* kTag = "com.velmarin.orv.ant@1.0-AntHci";

// Serves the real transport and keeps each client's callbacks, so that the test can watch them.
struct ObservedAntHci : public IAntHci {
    Return<void> initialize(const sp<IAntHciCallbacks>& callback) override {
        Return<void> done = real->initialize(callback);
        std::lock_guard<std::mutex> lock(mutex);
        clients.push_back(callback);  // once the service has done with it
        changed.notify_all();
        return done;
    }
    Return<void> sendAntControl(const hidl_vec<uint8_t>& c) override {
        return real->sendAntControl(c);
    }
    Return<void> sendAntData(const hidl_vec<uint8_t>& d) override { return real->sendAntData(d); }
    Return<void> close() override { return real->close(); }

    sp<IAntHciCallbacks> waitForClient(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, 10s, [&] { return clients.size() >= n; }))
            return nullptr;
        return clients[n - 1];
    }

    sp<IAntHci> real = HIDL_FETCH_IAntHci("default");
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<sp<IAntHciCallbacks>> clients;
};

using haltest::DeathWatch;

// A client: initializes with its callbacks, answers the first data packet by exiting 0 if it
// was {1, 2, 3}, and otherwise stays until it is killed.
int client(bool exitOnData) {
    sp<IAntHci> hci = IAntHci::getService();
    if (hci == nullptr)
        return 10;
    sp<TestCallbacks> cb = new TestCallbacks;
    if (!hci->initialize(cb).isOk())
        return 11;
    if (!cb->waitForData(1))
        return 12;
    if (exitOnData)
        return cb->data[0] == std::vector<uint8_t>{1, 2, 3} ? 0 : 13;
    pause();
    return 0;
}

class AntAcrossProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        DataHandlerControl::reset();
        manager = std::make_unique<::android::test::ServiceManagerProcess>();
        ASSERT_TRUE(manager->running());
        // Forked before this process starts its binder threads.
        first = std::make_unique<::android::test::ChildProcess>(
            [] { return client(false); }, ::android::test::ChildProcess::Start::kOnRelease);
        second = std::make_unique<::android::test::ChildProcess>(
            [] { return client(true); }, ::android::test::ChildProcess::Start::kOnRelease);
        service = new ObservedAntHci;
        ASSERT_EQ(service->registerAsService(), ::android::OK);
        ASSERT_TRUE(::android::test::waitForRegistration(kDescriptor, "default", 10s));
    }
    void TearDown() override {
        first.reset();
        second.reset();
        manager.reset();
    }
    int logged(const std::string& message) const {
        int n = 0;
        for (const auto& e : log.entries())
            n += e.tag == kTag && e.message == message;
        return n;
    }

    ::android::test::LogRecorder log;
    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
    std::unique_ptr<::android::test::ChildProcess> first;
    std::unique_ptr<::android::test::ChildProcess> second;
    sp<ObservedAntHci> service;
};

TEST_F(AntAcrossProcesses, TheClientsDeathClosesItsSessionWithoutUnlinking) {
    first->release();
    sp<IAntHciCallbacks> cb = service->waitForClient(1);
    ASSERT_NE(cb, nullptr);
    ASSERT_TRUE(cb->isRemote());
    ASSERT_TRUE(DataHandlerControl::waitForInit(1, 10000));
    sp<DeathWatch> watch = new DeathWatch;
    ASSERT_TRUE(cb->linkToDeath(watch, 0));
    first->kill();
    ASSERT_TRUE(watch->wait());  // after the service's own recipient has run
    EXPECT_EQ(DataHandlerControl::cleanUpCalls(TYPE_ANT), 1);
    EXPECT_EQ(logged("AntDeathRecipient::serviceDied - Ant service died"), 1);
    EXPECT_EQ(logged("Skipping unlink call, service died."), 1);
    EXPECT_EQ(logged(" unlink  to death recipient "), 0);
    EXPECT_FALSE(DataHandlerControl::running(TYPE_ANT));
}

TEST_F(AntAcrossProcesses, AnEarlierClientsDeathLeavesTheNewSessionOpen) {
    first->release();
    sp<IAntHciCallbacks> firstCb = service->waitForClient(1);
    ASSERT_NE(firstCb, nullptr);
    second->release();
    ASSERT_NE(service->waitForClient(2), nullptr);
    ASSERT_TRUE(DataHandlerControl::waitForInit(2, 10000));
    EXPECT_EQ(logged(" unlink  to death recipient "), 1);  // the first client's link undone

    // Linked after the service's own link, so told after it would have been.
    sp<DeathWatch> watch = new DeathWatch;
    ASSERT_TRUE(firstCb->linkToDeath(watch, 0));
    first->kill();
    ASSERT_TRUE(watch->wait());
    EXPECT_EQ(DataHandlerControl::cleanUpCalls(TYPE_ANT), 0);
    EXPECT_EQ(logged("AntDeathRecipient::serviceDied - Ant service died"), 0);

    // The second client still gets its packets.
    ASSERT_TRUE(DataHandlerControl::running(TYPE_ANT));
    ASSERT_TRUE(DataHandlerControl::deliver(TYPE_ANT, HCI_PACKET_TYPE_ANT_DATA, {1, 2, 3}));
    int status = second->wait(10s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace anttest
