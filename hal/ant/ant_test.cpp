// The ANT transport in one process: set-up, packet routing both ways and closing.
#include <androidtest/LogRecorder.h>
#include <gtest/gtest.h>
#include <hci/DataHandlerControl.h>
#include <log/log.h>

#include "AntHci.h"
#include "TestCallbacks.h"

namespace anttest {
namespace {

using ::android::sp;
using ::android::wp;
using ::android::hardware::bluetooth::V1_0::implementation::HCI_PACKET_TYPE_ANT_CTRL;
using ::android::hardware::bluetooth::V1_0::implementation::HCI_PACKET_TYPE_ANT_DATA;
using ::android::hardware::bluetooth::V1_0::implementation::HCI_PACKET_TYPE_EVENT;
using ::android::hardware::bluetooth::V1_0::implementation::HciPacketType;
using ::android::hardware::bluetooth::V1_0::implementation::TYPE_ANT;
using ::android::hardware::bluetooth::V1_0::implementation::testing::DataHandlerControl;
using ::android::hardware::bluetooth::V1_0::implementation::testing::SentPacket;
using ::com::velmarin::orv::ant::V1_0::IAntHci;
using ::com::velmarin::orv::ant::V1_0::implementation::HIDL_FETCH_IAntHci;

constexpr const char* kTag = "com.velmarin.orv.ant@1.0-AntHci";

class Ant : public ::testing::Test {
  protected:
    Ant() { DataHandlerControl::reset(); }
    bool logged(int priority, const std::string& message) const {
        return log.contains(priority, kTag, message);
    }
    int count(const std::string& message) const {
        int n = 0;
        for (const auto& e : log.entries())
            n += e.tag == kTag && e.message == message;
        return n;
    }

    ::android::test::LogRecorder log;
    sp<IAntHci> hci = HIDL_FETCH_IAntHci("default");
    sp<TestCallbacks> cb = new TestCallbacks;
};

TEST_F(Ant, TheHandlersInitResultReachesTheClient) {
    hci->initialize(cb);
    EXPECT_TRUE(logged(ANDROID_LOG_INFO, "AntHci::initialize()"));
    EXPECT_EQ(DataHandlerControl::initCalls(), 1);
    EXPECT_TRUE(cb->inits.empty());  // the handler tells later
    ASSERT_TRUE(DataHandlerControl::completeInit(TYPE_ANT, true));
    ASSERT_TRUE(DataHandlerControl::completeInit(TYPE_ANT, false));
    EXPECT_EQ(cb->inits, (std::vector<Status>{Status::SUCCESS, Status::INITIALIZATION_ERROR}));
    EXPECT_TRUE(logged(ANDROID_LOG_INFO, "AntHci::init status :1"));
    EXPECT_TRUE(logged(ANDROID_LOG_INFO, "AntHci::init status :0"));
}

TEST_F(Ant, AHandlerThatDoesNotStartFailsTheInitialization) {
    DataHandlerControl::setInitResult(false);
    hci->initialize(cb);
    EXPECT_EQ(cb->inits, std::vector<Status>{Status::INITIALIZATION_ERROR});
    cb->failCalls = true;
    hci->initialize(cb);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "Unable to call initializationComplete(ERR)"));
    DataHandlerControl::setInitResult(true);
    hci->initialize(cb);
    DataHandlerControl::completeInit(TYPE_ANT, true);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "Unable to call initializationComplete()"));
}

TEST_F(Ant, ANullClientIsRefused) {
    hci->initialize(nullptr);
    EXPECT_TRUE(
        logged(ANDROID_LOG_ERROR, "cb == nullptr! -> Unable to call initializationComplete(ERR)"));
    EXPECT_EQ(DataHandlerControl::initCalls(), 0);
    hci->sendAntData({1});
    EXPECT_TRUE(DataHandlerControl::sent().empty());
}

TEST_F(Ant, PacketsAreRoutedByType) {
    hci->initialize(cb);
    DataHandlerControl::deliver(TYPE_ANT, HCI_PACKET_TYPE_ANT_DATA, {1, 2});
    DataHandlerControl::deliver(TYPE_ANT, HCI_PACKET_TYPE_ANT_CTRL, {3});
    DataHandlerControl::deliver(TYPE_ANT, HCI_PACKET_TYPE_EVENT, {5});
    DataHandlerControl::deliver(TYPE_ANT, static_cast<HciPacketType>(13), {6});
    EXPECT_EQ(cb->data, (std::vector<std::vector<uint8_t>>{{1, 2}}));
    EXPECT_EQ(cb->control, (std::vector<std::vector<uint8_t>>{{3}}));
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "operator() event type: 12"));
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "operator() Unexpected event type 4"));
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "operator() Unexpected event type 13"));
}

TEST_F(Ant, MessagesGoToTheControllerOnlyWhileTheHandlerRuns) {
    hci->sendAntControl({9});
    EXPECT_TRUE(DataHandlerControl::sent().empty());
    hci->initialize(cb);
    hci->sendAntControl({0xa4, 0x01});
    hci->sendAntData({0x4e, 0x00, 0x01});
    hci->sendAntData({});
    EXPECT_EQ(DataHandlerControl::sent(),
              (std::vector<SentPacket>{{TYPE_ANT, HCI_PACKET_TYPE_ANT_CTRL, {0xa4, 0x01}},
                                       {TYPE_ANT, HCI_PACKET_TYPE_ANT_DATA, {0x4e, 0x00, 0x01}},
                                       {TYPE_ANT, HCI_PACKET_TYPE_ANT_DATA, {}}}));
    hci->close();
    hci->sendAntData({7});
    EXPECT_EQ(DataHandlerControl::sent().size(), 3u);
}

TEST_F(Ant, CloseCleansUpAndUnlinksOnce) {
    hci->close();  // before initialize: nothing to unlink
    EXPECT_TRUE(logged(ANDROID_LOG_WARN, "AntHci::close()"));
    EXPECT_EQ(count(" unlink  to death recipient "), 0);
    EXPECT_EQ(DataHandlerControl::cleanUpCalls(TYPE_ANT), 1);
    hci->initialize(cb);
    hci->close();
    hci->close();
    EXPECT_EQ(DataHandlerControl::cleanUpCalls(TYPE_ANT), 3);
    EXPECT_FALSE(DataHandlerControl::running(TYPE_ANT));
    EXPECT_EQ(count(" unlink  to death recipient "), 1);
    EXPECT_EQ(count("Skipping unlink call, service died."), 0);
}

TEST_F(Ant, APacketAlreadyOnItsWayAfterCloseStillReachesTheClient) {
    hci->initialize(cb);
    hci->close();
    DataHandlerControl::deliver(TYPE_ANT, HCI_PACKET_TYPE_ANT_DATA, {1});
    EXPECT_EQ(cb->data.size(), 1u);
}

// Keeps the recipient the service links, so that a test can tell it of a death itself.
struct WatchedCallbacks : public TestCallbacks {
    Return<bool> linkToDeath(const sp<::android::hardware::hidl_death_recipient>& r,
                             uint64_t) override {
        recipient = r;
        return true;
    }
    sp<::android::hardware::hidl_death_recipient> recipient;
};

TEST_F(Ant, AnEarlierClientsDeathToldLateLeavesTheNewSessionOpen) {
    sp<WatchedCallbacks> first = new WatchedCallbacks;
    sp<WatchedCallbacks> second = new WatchedCallbacks;
    hci->initialize(first);
    hci->initialize(second);
    ASSERT_NE(second->recipient, nullptr);
    // The first client's death was already on its way when the second client came.
    second->recipient->serviceDied(0, first);
    EXPECT_EQ(DataHandlerControl::cleanUpCalls(TYPE_ANT), 0);
    EXPECT_TRUE(DataHandlerControl::running(TYPE_ANT));
    EXPECT_TRUE(DataHandlerControl::deliver(TYPE_ANT, HCI_PACKET_TYPE_ANT_DATA, {1}));
    EXPECT_EQ(second->data.size(), 1u);
    // The current client's death closes its session, without the unlink.
    second->recipient->serviceDied(0, second);
    EXPECT_EQ(DataHandlerControl::cleanUpCalls(TYPE_ANT), 1);
    EXPECT_EQ(count("Skipping unlink call, service died."), 1);
}

TEST_F(Ant, TheServiceIsFreedWithItsLastReference) {
    hci->initialize(cb);
    hci->close();
    wp<IAntHci> weak = hci;
    hci.clear();
    EXPECT_EQ(weak.promote(), nullptr);
    // The handler's callbacks no longer reach it.
    EXPECT_TRUE(DataHandlerControl::deliver(TYPE_ANT, HCI_PACKET_TYPE_ANT_DATA, {1}));
    EXPECT_TRUE(cb->data.empty());
}

}  // namespace
}  // namespace anttest
