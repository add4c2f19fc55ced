// The connectors found through the passthrough manager, which loads the stand-in service from
// its -impl library: getService wraps what it finds, and the applications that `load` hands
// back are wrapped in turn.
#include <androidtest/ServiceManagerProcess.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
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

}  // namespace
}  // namespace teetest
