// The connectors found through the passthrough manager, which loads the stand-in service from
// its -impl library: getService wraps what it finds, and the applications that `load` hands
// back are wrapped in turn.
#include <androidtest/LogRecorder.h>
#include <androidtest/ScriptedServiceManager.h>
#include <androidtest/ServiceManagerOverride.h>
#include <androidtest/ServiceManagerProcess.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <hidlgen/Interface.h>
#include <log/log.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BsApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BsAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BsGPApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BsGPAppConnector.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "test/TestTee.h"

namespace teetest {
namespace {

using ::vendor::orv::hardware::joruneconnector::V1_0::BsApp;
using ::vendor::orv::hardware::joruneconnector::V1_0::BsAppConnector;
using ::vendor::orv::hardware::joruneconnector::V1_0::BsGPApp;
using ::vendor::orv::hardware::joruneconnector::V1_0::BsGPAppConnector;

class TeePassthroughLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("HIDL_PASSTHROUGH_PATH", "/nonexistent:" TEE_IMPL_DIR, 1);
        manager = std::make_unique<::android::test::ServiceManagerProcess>(std::vector<std::string>{
            std::string(IAppConnector::descriptor) + "/default=passthrough",
            std::string(IGPAppConnector::descriptor) + "/default=passthrough"});
        ASSERT_TRUE(manager->running());
    }
    void TearDown() override { ::unsetenv("HIDL_PASSTHROUGH_PATH"); }
    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
};

TEST_F(TeePassthroughLookup, ConnectorsComeFromTheImplLibrary) {
    sp<IAppConnector> connector = IAppConnector::getService();
    ASSERT_NE(connector, nullptr);
    EXPECT_FALSE(connector->isRemote());
    EXPECT_NE(dynamic_cast<BsAppConnector*>(connector.get()), nullptr);

    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    sp<IApp> app;
    int32_t status = -1;
    ASSERT_TRUE(connector
                    ->load("ta", "main", kFresh,
                           [&](int32_t s, bool, const sp<IApp>& a) {
                               status = s;
                               app = a;
                           })
                    .isOk());
    EXPECT_EQ(status, 0);
    ASSERT_NE(dynamic_cast<BsApp*>(app.get()), nullptr);
    std::string echoed;
    ASSERT_TRUE(app->sendCommand(bytesOf("in process"), 3,
                                 [&](int32_t, const hidl_vec<uint8_t>& r) { echoed = textOf(r); })
                    .isOk());
    EXPECT_EQ(echoed, "in process");
    EXPECT_EQ(traces.begins().front(), "HIDL::IAppConnector::load::passthrough");
    EXPECT_EQ(traces.begins().back(), "HIDL::IApp::sendCommand::passthrough");

    // An application that cannot be wrapped is dropped.
    int calls = 0;
    auto ret =
        connector->load("ta", "main", kForeign, [&](int32_t, bool, const sp<IApp>&) { ++calls; });
    EXPECT_EQ(ret.getStatus().exceptionCode(), ::android::hardware::Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(ret.getStatus().exceptionMessage(), "Cannot wrap passthrough interface.");
    EXPECT_EQ(calls, 0);
}

TEST_F(TeePassthroughLookup, GPConnectorAndTheUnwrappedObject) {
    sp<IGPAppConnector> wrapped = IGPAppConnector::getService();
    ASSERT_NE(dynamic_cast<BsGPAppConnector*>(wrapped.get()), nullptr);
    sp<IGPApp> app;
    ASSERT_TRUE(
        wrapped->load("gp", "main", kSame, [&](int32_t, bool, const sp<IGPApp>& a) { app = a; })
            .isOk());
    ASSERT_NE(dynamic_cast<BsGPApp*>(app.get()), nullptr);
    EXPECT_EQ(app->unload(), kGPUnloaded);

    // getStub: the library's object itself.
    sp<IGPAppConnector> raw = IGPAppConnector::getService("default", true);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(dynamic_cast<BsGPAppConnector*>(raw.get()), nullptr);
    // No instance of another name.
    EXPECT_EQ(IGPAppConnector::tryGetService("other"), nullptr);
}

// Each interface's lookup speaks under its own name and log tag, and retries until the service
// appears.
template <typename I>
void lookupNamesItself(const sp<I>& impl, const std::string& name, const std::string& tag) {
    using ::android::hidl::base::V1_0::IBase;
    using ::android::test::ScriptedServiceManager;
    sp<ScriptedServiceManager> hw = new ScriptedServiceManager;
    ::android::test::ServiceManagerOverride managers(hw, nullptr);
    ::android::test::LogRecorder logs;
    hw->onGetTransport = [](const std::string&, const std::string&) {
        return ScriptedServiceManager::Transport::HWBINDER;
    };
    int gets = 0;
    hw->onGet = [&](const std::string& fq, const std::string& instance) -> Return<sp<IBase>> {
        EXPECT_EQ(fq, I::descriptor);
        EXPECT_EQ(instance, "default");
        return ++gets <= 2 ? sp<IBase>(nullptr) : sp<IBase>(impl);
    };
    ::hidlgen::setLookupSleep([](unsigned) {});
    sp<I> found = I::getService();
    ::hidlgen::setLookupSleep(nullptr);
    EXPECT_EQ(found.get(), impl.get()) << name;
    EXPECT_EQ(gets, 3) << name;
    EXPECT_TRUE(logs.contains(ANDROID_LOG_WARN, tag, name + ": found null hwbinder interface"))
        << name;
}

TEST(TeeLookup, EachInterfaceUsesItsOwnNameAndTag) {
    const std::string pkg = "vendor.orv.hardware.joruneconnector@1.0::";
    lookupNamesItself<IApp>(new TestApp, "IApp", pkg + "App");
    lookupNamesItself<IAppConnector>(new TestAppConnector, "IAppConnector", pkg + "AppConnector");
    lookupNamesItself<IGPApp>(new TestGPApp, "IGPApp", pkg + "GPApp");
    lookupNamesItself<IGPAppConnector>(new TestGPAppConnector, "IGPAppConnector",
                                       pkg + "GPAppConnector");
}

}  // namespace
}  // namespace teetest
