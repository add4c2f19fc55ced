// Service lookup and registration against scripted service managers: the order of tries, what
// each try logs, and when the passthrough manager is asked.
#include <androidtest/LogRecorder.h>
#include <androidtest/ScriptedServiceManager.h>
#include <androidtest/ServiceManagerOverride.h>
#include <gtest/gtest.h>
#include <hidlgen/Interface.h>
#include <log/log.h>
#include <vendor/orv/hardware/factory/1.0/BsFactory.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test/TestFactory.h"

namespace factorytest {
namespace {

using ::android::sp;
using ::android::hardware::Status;
using ::android::hidl::base::V1_0::IBase;
using ::android::test::LogRecorder;
using ::android::test::ScriptedServiceManager;
using ::android::test::ServiceManagerOverride;
using ::vendor::orv::hardware::factory::V1_0::BsFactory;
using Transport = ScriptedServiceManager::Transport;

constexpr const char* kTag = "vendor.orv.hardware.factory@1.0::Factory";
constexpr const char* kDescriptor = "vendor.orv.hardware.factory@1.0::IFactory";

std::vector<unsigned> gSleeps;
void recordSleep(unsigned seconds) {
    gSleeps.push_back(seconds);
}

// An object whose interface chain cannot be read.
struct FailingBase : public IBase {
    explicit FailingBase(Status s) : status(s) {}
    Return<void> interfaceChain(interfaceChain_cb) override { return status; }
    Status status;
};

class Lookup : public ::testing::Test {
  protected:
    void SetUp() override {
        gSleeps.clear();
        ::hidlgen::setLookupSleep(recordSleep);
        ::unsetenv("TREBLE_TESTING_OVERRIDE");
        hw = new ScriptedServiceManager;
        passthrough = new ScriptedServiceManager;
        impl = new TestFactory;
    }
    void TearDown() override {
        ::hidlgen::setLookupSleep(nullptr);
        ::unsetenv("TREBLE_TESTING_OVERRIDE");
    }
    bool logged(int priority, const std::string& message) const {
        return logs.contains(priority, kTag, message);
    }

    sp<ScriptedServiceManager> hw;
    sp<ScriptedServiceManager> passthrough;
    sp<TestFactory> impl;
    LogRecorder logs;
};

TEST_F(Lookup, WithoutAServiceManager) {
    ServiceManagerOverride managers(nullptr, nullptr);
    EXPECT_EQ(IFactory::getService(), nullptr);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "getService: defaultServiceManager() is null"));
    EXPECT_EQ(impl->registerAsService(), -38);
    EXPECT_FALSE(IFactory::registerForNotifications("default", nullptr));
}

TEST_F(Lookup, HwbinderTransportRetriesUntilTheServiceAppears) {
    ServiceManagerOverride managers(hw, passthrough);
    hw->onGetTransport = [](const std::string&, const std::string&) { return Transport::HWBINDER; };
    int gets = 0;
    hw->onGet = [&](const std::string& fq, const std::string& name) -> Return<sp<IBase>> {
        EXPECT_EQ(fq, kDescriptor);
        EXPECT_EQ(name, "default");
        return ++gets <= 3 ? sp<IBase>(nullptr) : sp<IBase>(impl);
    };
    sp<IFactory> found = IFactory::getService();
    EXPECT_EQ(found.get(), impl.get());
    EXPECT_EQ(gets, 4);
    // Try 0 neither waits nor logs; every later one waits for the registration.
    EXPECT_EQ(hw->countCalls("registerForNotifications"), 3u);
    EXPECT_EQ(gSleeps, (std::vector<unsigned>{1, 1}));
    EXPECT_FALSE(logged(ANDROID_LOG_INFO, std::string("getService: Will do try 1 for ") +
                                              kDescriptor + "/default in 1s..."));
    EXPECT_TRUE(logged(ANDROID_LOG_INFO, std::string("getService: Will do try 2 for ") +
                                             kDescriptor + "/default in 1s..."));
    EXPECT_TRUE(logged(ANDROID_LOG_INFO, std::string("getService: Will do try 3 for ") +
                                             kDescriptor + "/default in 1s..."));
    EXPECT_TRUE(logged(ANDROID_LOG_WARN, "IFactory: found null hwbinder interface"));
    size_t nulls = 0;
    for (const auto& e : logs.entries())
        nulls += e.message == "IFactory: found null hwbinder interface";
    EXPECT_EQ(nulls, 2u);
    EXPECT_EQ(passthrough->countCalls("get"), 0u);
}

TEST_F(Lookup, DeadServiceIsRetriedAndADeniedOneEndsTheLookup) {
    ServiceManagerOverride managers(hw, passthrough);
    hw->onGetTransport = [](const std::string&, const std::string&) { return Transport::HWBINDER; };
    int gets = 0;
    hw->onGet = [&](const std::string&, const std::string&) -> Return<sp<IBase>> {
        return ++gets == 1 ? sp<IBase>(new FailingBase(Status::fromStatusT(::android::DEAD_OBJECT)))
                           : sp<IBase>(impl);
    };
    EXPECT_EQ(IFactory::getService().get(), impl.get());
    EXPECT_TRUE(logged(ANDROID_LOG_WARN, "IFactory: found dead hwbinder service"));

    Status denied = Status::fromExceptionCode(Status::EX_SECURITY);
    gets = 0;
    hw->onGet = [&](const std::string&, const std::string&) -> Return<sp<IBase>> {
        ++gets;
        return sp<IBase>(new FailingBase(denied));
    };
    EXPECT_EQ(IFactory::getService(), nullptr);
    EXPECT_EQ(gets, 1);
    EXPECT_TRUE(logged(ANDROID_LOG_WARN,
                       "IFactory: cannot call into hwbinder service: " + denied.description() +
                           "; No permission? Check for selinux denials."));
}

TEST_F(Lookup, FailuresOfTheManagerItself) {
    ServiceManagerOverride managers(hw, passthrough);
    Status dead = Status::fromStatusT(::android::DEAD_OBJECT);
    hw->onGetTransport = [&](const std::string&, const std::string&) -> Return<Transport> {
        return dead;
    };
    EXPECT_EQ(IFactory::getService(), nullptr);
    EXPECT_TRUE(
        logged(ANDROID_LOG_ERROR,
               "getService: defaultServiceManager()->getTransport returns " + dead.description()));

    hw->onGetTransport = [](const std::string&, const std::string&) { return Transport::HWBINDER; };
    hw->onGet = [&](const std::string&, const std::string&) -> Return<sp<IBase>> { return dead; };
    EXPECT_EQ(IFactory::getService(), nullptr);
    EXPECT_TRUE(logged(ANDROID_LOG_ERROR,
                       "IFactory: defaultServiceManager()->get returns " + dead.description()));

    hw->onGet = [](const std::string&, const std::string&) -> Return<sp<IBase>> {
        return sp<IBase>(new IBase);
    };
    EXPECT_EQ(IFactory::getService(), nullptr);
    EXPECT_TRUE(logged(ANDROID_LOG_WARN,
                       "IFactory: received incompatible service; bug in hwservicemanager?"));
}

TEST_F(Lookup, TryGetServiceMakesOneTry) {
    ServiceManagerOverride managers(hw, passthrough);
    hw->onGetTransport = [](const std::string&, const std::string&) { return Transport::HWBINDER; };
    EXPECT_EQ(IFactory::tryGetService(), nullptr);
    EXPECT_EQ(hw->countCalls("get"), 1u);
    EXPECT_EQ(hw->countCalls("registerForNotifications"), 0u);
    EXPECT_TRUE(gSleeps.empty());
    EXPECT_FALSE(logged(ANDROID_LOG_WARN, "IFactory: found null hwbinder interface"));
}

TEST_F(Lookup, EmptyTransportTriesHwbinderOnceThenPassthrough) {
    ServiceManagerOverride managers(hw, passthrough);
    EXPECT_EQ(IFactory::getService(), nullptr);
    EXPECT_EQ(hw->countCalls("get"), 1u);
    EXPECT_EQ(hw->countCalls("registerForNotifications"), 0u);
    EXPECT_EQ(passthrough->countCalls("get"), 1u);

    passthrough->onGet = [&](const std::string&, const std::string&) -> Return<sp<IBase>> {
        return sp<IBase>(impl);
    };
    sp<IFactory> wrapped = IFactory::getService();
    ASSERT_NE(wrapped, nullptr);
    EXPECT_NE(dynamic_cast<BsFactory*>(wrapped.get()), nullptr);
    EXPECT_TRUE(wrapped->enterShipMode());
    EXPECT_EQ(impl->calls, 1);
}

TEST_F(Lookup, GetStubSkipsHwbinderAndReturnsTheObjectUnwrapped) {
    ServiceManagerOverride managers(hw, passthrough);
    hw->onGetTransport = [](const std::string&, const std::string&) { return Transport::HWBINDER; };
    passthrough->onGet = [&](const std::string&, const std::string&) -> Return<sp<IBase>> {
        return sp<IBase>(impl);
    };
    EXPECT_EQ(IFactory::getService("default", true).get(), impl.get());
    EXPECT_EQ(hw->countCalls("get"), 0u);
    ::setenv("TREBLE_TESTING_OVERRIDE", "true", 1);
    sp<IFactory> wrapped = IFactory::getService("default", true);
    EXPECT_NE(dynamic_cast<BsFactory*>(wrapped.get()), nullptr);
}

TEST_F(Lookup, RegisterAsServiceReportsTheManagersAnswer) {
    ServiceManagerOverride managers(hw, passthrough);
    struct Case {
        Return<bool> answer;
        ::android::status_t result;
    };
    const Case cases[] = {
        {true, ::android::OK},
        {false, static_cast<::android::status_t>(0x80000000)},
        {Status::fromStatusT(::android::DEAD_OBJECT), static_cast<::android::status_t>(0x80000000)},
    };
    for (const auto& c : cases) {
        std::string added;
        hw->onAdd = [&](const std::string& name, const sp<IBase>& service) {
            added = name;
            EXPECT_EQ(service.get(), static_cast<IBase*>(impl.get()));
            return c.answer;
        };
        EXPECT_EQ(impl->registerAsService("slot1"), c.result);
        EXPECT_EQ(added, "slot1");
    }
}

}  // namespace
}  // namespace factorytest
