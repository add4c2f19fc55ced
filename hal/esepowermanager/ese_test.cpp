// The power bookkeeping of the eSE manager in one process; callers are told apart by the calling
// process identifier the binder thread would see.
#include <androidtest/LogRecorder.h>
#include <gtest/gtest.h>
#include <hwbinder/IPCThreadState.h>
#include <log/log.h>

#include "EsePowerManager.h"
#include "test_element.h"

namespace esetest {
namespace {

using ::android::sp;
using ::android::wp;
using ::android::hardware::IPCThreadState;
using ::android::hardware::Return;
using ::android::hidl::base::V1_0::IBase;
using halos::fake::Op;
using ::vendor::orv::esepowermanager::V1_0::IEsePowerManager;
using ::vendor::orv::esepowermanager::V1_0::implementation::EsePowerManager;
using ::vendor::orv::esepowermanager::V1_0::implementation::HIDL_FETCH_IEsePowerManager;
using ::vendor::orv::esepowermanager::V1_0::implementation::resetEseProcessState;

constexpr const char* kTag = "eSEPowerManager";

// A client's token whose death links can be made to fail.
struct Token : public IBase {
    enum class Link { Ok, Refused, TransportError } link = Link::Ok;
    int links = 0;
    int unlinks = 0;
    Return<bool> linkToDeath(const sp<::android::hardware::hidl_death_recipient>& r,
                             uint64_t cookie) override {
        ++links;
        if (link == Link::TransportError)
            return ::android::hardware::Status::fromExceptionCode(
                ::android::hardware::Status::EX_TRANSACTION_FAILED);
        if (link == Link::Refused)
            return false;
        return IBase::linkToDeath(r, cookie);
    }
    Return<bool> unlinkToDeath(const sp<::android::hardware::hidl_death_recipient>& r) override {
        ++unlinks;
        return IBase::unlinkToDeath(r);
    }
};

class Ese : public ::testing::Test {
  protected:
    Ese() { resetEseProcessState(); }
    ~Ese() override { resetEseProcessState(); }

    // Calls as the given process would.
    template <typename F>
    auto as(pid_t pid, F f) {
        IPCThreadState::CallScope scope(pid, 1000);
        return f();
    }
    int32_t powerOn(pid_t pid, const sp<IBase>& token) {
        return as(pid, [&] { return static_cast<int32_t>(ese->powerOn(token)); });
    }
    int32_t powerOff(pid_t pid) {
        return as(pid, [&] { return static_cast<int32_t>(ese->powerOff()); });
    }
    bool logged(int priority, const std::string& message) const {
        return log.contains(priority, kTag, message);
    }

    halos::fake::FakeOs os;
    TestElement element{os};
    ::android::test::LogRecorder log;
    sp<IEsePowerManager> ese = HIDL_FETCH_IEsePowerManager("default");
};

TEST_F(Ese, TheElementStaysOnUntilTheLastHolderLetsGo) {
    sp<Token> a = new Token, b = new Token;
    EXPECT_EQ(powerOn(1001, a), 1);
    EXPECT_EQ(powerOn(1002, b), 1);
    EXPECT_EQ(element.sent(), (std::vector<std::string>{"get", "on", "get"}));
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "Power ON - PID=1001"));
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "eSE already powered ON"));
    EXPECT_EQ(ese->getState(), 1);

    EXPECT_EQ(powerOff(1001), 1);
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "Power OFF - PID=1001"));
    EXPECT_TRUE(element.isPowered());
    EXPECT_EQ(a->unlinks, 1);
    EXPECT_EQ(powerOff(1002), 0);
    EXPECT_FALSE(element.isPowered());
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "eSE powered OFF - PID=1002"));
    EXPECT_EQ(powerOff(1002), -1);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "PID=1002 not registered !"));
    EXPECT_EQ(ese->getState(), 0);
}

TEST_F(Ese, RefusedCallersAndMissingNodes) {
    EXPECT_EQ(powerOff(77), -1);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "PID=77 not registered !"));
    EXPECT_EQ(powerOn(77, nullptr), -1);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "callback == nullptr!"));
    os.remove("/dev/nq-nci");
    EXPECT_EQ(ese->getState(), -1);
    EXPECT_TRUE(
        logged(ANDROID_LOG_ERROR, "getState: eSE opening failed : No such file or directory"));
    EXPECT_EQ(powerOn(77, new Token), -1);
    EXPECT_TRUE(
        logged(ANDROID_LOG_ERROR, "powerOn: eSE opening failed : No such file or directory"));
    EXPECT_EQ(ese->killall(), -1);
}

TEST_F(Ese, FailingIoctlsCloseTheNode) {
    struct Case {
        int skip;  // ioctls that succeed first
        int32_t result;
        std::string message;
    } cases[] = {
        {0, -1, "powerOn: ESE_GET_PWR failed: Input/output error"},
        {1, -1, "powerOn: ESE_SET_PWR failed: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        os.failLater(Op::Ioctl, "/dev/nq-nci", c.skip, EIO);
        EXPECT_EQ(powerOn(5, new Token), c.result);
        EXPECT_TRUE(logged(ANDROID_LOG_ERROR, c.message));
        EXPECT_EQ(powerOff(5), -1);  // nothing recorded
    }
    os.failNext(Op::Ioctl, "/dev/nq-nci", EIO);
    EXPECT_EQ(ese->getState(), -1);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "getState: eSE ioctl failed : Input/output error"));
    EXPECT_EQ(ese->getState(), 0);  // opened again
}

TEST_F(Ese, SwitchingOffWithTheNodeClosedOrFailing) {
    EXPECT_EQ(powerOn(1, new Token), 1);
    os.failNext(Op::Ioctl, "/dev/nq-nci", EIO);
    EXPECT_EQ(ese->getState(), -1);  // closes the node
    EXPECT_EQ(powerOff(1), 0);
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "powerOff: eSE file not opened - let's assume it's off"));

    EXPECT_EQ(powerOn(1, new Token), 1);
    os.failNext(Op::Ioctl, "/dev/nq-nci", EIO);
    EXPECT_EQ(powerOff(1), -1);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "powerOff: eSE ioctl failed : Input/output error"));
    EXPECT_EQ(powerOff(1), -1);  // the holder is gone all the same

    EXPECT_EQ(powerOn(2, new Token), 1);
    os.failNext(Op::Ioctl, "/dev/nq-nci", EIO);
    static_cast<EsePowerManager*>(ese.get())->ClientDiedNotifier(2);
    EXPECT_TRUE(
        logged(ANDROID_LOG_ERROR, "ClientDiedNotifier: eSE ioctl failed : Input/output error"));
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "eSE powered OFF -no more Pids in the map"));
    EXPECT_EQ(ese->getState(), 1);  // the failed switch left it on; the node was closed and reopens
}

TEST_F(Ese, AFailedCloseStillForgetsTheNode) {
    EXPECT_EQ(powerOn(1, new Token), 1);
    os.failNext(Op::Close, "/dev/nq-nci", EIO);
    EXPECT_EQ(powerOff(1), 0);
    EXPECT_TRUE(
        logged(ANDROID_LOG_ERROR, "closeNode: eSE ioctl close failed : Input/output error"));
    EXPECT_FALSE(element.isPowered());
    EXPECT_EQ(os.openDescriptors(), 0u);
    EXPECT_EQ(ese->getState(), 0);  // opened afresh, not the descriptor that was closed
}

TEST_F(Ese, AFailedLinkRecordsNothingAndUndoesOnlyItsOwnSwitchOn) {
    for (auto link : {Token::Link::Refused, Token::Link::TransportError}) {
        sp<Token> t = new Token;
        t->link = link;
        EXPECT_EQ(powerOn(9, t), -1);
        EXPECT_FALSE(element.isPowered());
        EXPECT_EQ(powerOff(9), -1);
    }
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "powerOn: linkToDeath failed - PID=9"));
    // Already on for another holder: it stays on.
    EXPECT_EQ(powerOn(1, new Token), 1);
    sp<Token> t = new Token;
    t->link = Token::Link::Refused;
    EXPECT_EQ(powerOn(9, t), -1);
    EXPECT_TRUE(element.isPowered());
    EXPECT_EQ(powerOff(1), 0);
}

TEST_F(Ese, ASecondPowerOnFromTheSameProcessLinksNothingNew) {
    sp<Token> first = new Token, second = new Token;
    EXPECT_EQ(powerOn(3, first), 1);
    EXPECT_EQ(powerOn(3, second), 1);
    EXPECT_EQ(first->links, 1);
    EXPECT_EQ(second->links, 0);
    EXPECT_EQ(powerOff(3), 0);  // one holder: the process
    EXPECT_EQ(first->unlinks, 1);
    EXPECT_FALSE(element.isPowered());
}

TEST_F(Ese, AnElementSwitchedOffBehindTheManagersBackIsSwitchedOnAgain) {
    EXPECT_EQ(powerOn(1001, new Token), 1);
    element.setPowered(false);
    element.clear();
    EXPECT_EQ(powerOn(1002, new Token), 1);
    EXPECT_EQ(element.sent(), (std::vector<std::string>{"get", "on"}));
    EXPECT_TRUE(logged(ANDROID_LOG_WARN, "pidList out of sync ..."));
    EXPECT_TRUE(logged(ANDROID_LOG_WARN, "MAP PID=1001 !"));
}

TEST_F(Ese, KillallSwitchesOffForEveryone) {
    EXPECT_EQ(powerOn(1, new Token), 1);
    EXPECT_EQ(powerOn(2, new Token), 1);
    EXPECT_EQ(as(999, [&] { return static_cast<int32_t>(ese->killall()); }), 0);
    EXPECT_FALSE(element.isPowered());
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "eSE powered OFF"));
    EXPECT_EQ(powerOff(1), -1);
    os.failNext(Op::Ioctl, "/dev/nq-nci", EIO);
    EXPECT_EQ(ese->killall(), -1);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "killall: eSE ioctl failed : Input/output error"));
}

TEST_F(Ese, TheLastDeadHolderSwitchesTheElementOff) {
    auto* manager = static_cast<EsePowerManager*>(ese.get());
    EXPECT_EQ(powerOn(1, new Token), 1);
    EXPECT_EQ(powerOn(2, new Token), 1);
    manager->ClientDiedNotifier(1);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "Client died - PID :  1"));
    EXPECT_TRUE(element.isPowered());
    manager->ClientDiedNotifier(2);
    EXPECT_FALSE(element.isPowered());
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "eSE powered OFF -no more Pids in the map"));
    manager->ClientDiedNotifier(2);
    EXPECT_TRUE(logged(ANDROID_LOG_DEBUG, "NQ_NODE not opened - let's assume eSE is off"));
    EXPECT_EQ(powerOff(2), -1);
}

TEST_F(Ese, EveryManagerOfTheProcessSharesTheHolders) {
    sp<IEsePowerManager> other = HIDL_FETCH_IEsePowerManager("default");
    EXPECT_EQ(powerOn(1, new Token), 1);
    EXPECT_EQ(as(1, [&] { return static_cast<int32_t>(other->powerOff()); }), 0);
    EXPECT_FALSE(element.isPowered());
}

TEST_F(Ese, AManagerIsFreedWhileItsHoldersLive) {
    EXPECT_EQ(powerOn(1, new Token), 1);
    wp<IEsePowerManager> weak = ese;
    ese.clear();
    EXPECT_EQ(weak.promote(), nullptr);
    EXPECT_TRUE(element.isPowered());
    // A holder's death is still handled.
    EsePowerManager::holderDied(1);
    EXPECT_FALSE(element.isPowered());
}

}  // namespace
}  // namespace esetest
