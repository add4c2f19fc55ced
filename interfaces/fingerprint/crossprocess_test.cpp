// The fingerprint service in one process and its client in another, through a service-manager
// process of the test's own: calls one way, the client's callback the other way.
#include <androidtest/ChildProcess.h>
#include <androidtest/ServiceManagerProcess.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BpHwFerroxBiometricsFingerprint.h>

#include <chrono>
#include <memory>

#include "test/TestFingerprint.h"

namespace fingerprinttest {
namespace {

using namespace std::chrono_literals;

class FingerprintAcrossProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        manager = std::make_unique<::android::test::ServiceManagerProcess>();
        ASSERT_TRUE(manager->running());
        server = std::make_unique<::android::test::ChildProcess>([] {
            sp<TestFingerprint> impl = new TestFingerprint;
            if (impl->registerAsService() != ::android::OK)
                return 1;
            ::android::hardware::joinRpcThreadpool();
            return 0;
        });
        ASSERT_TRUE(::android::test::waitForRegistration(kService, "default", 10s));
        fp = IFerroxBiometricsFingerprint::getService();
        ASSERT_NE(fp, nullptr);
    }

    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
    std::unique_ptr<::android::test::ChildProcess> server;
    sp<IFerroxBiometricsFingerprint> fp;
};

TEST_F(FingerprintAcrossProcesses, CallsCarryTheirArgumentsAndResults) {
    EXPECT_TRUE(fp->isRemote());
    EXPECT_EQ(result(fp->unRegist(3)), "9000");
    std::string name;
    ASSERT_TRUE(fp->getFpNameById(-1, [&](const hidl_string& n) { name = n; }).isOk());
    EXPECT_EQ(name, "finger-1");
    std::vector<int8_t> big(5000, -7);
    size_t got = 0;
    int8_t first = 0;
    ASSERT_TRUE(fp->sendCmd(2, big, [&](const hidl_vec<int8_t>& r) {
                      got = r.size();
                      first = r[0];
                  }).isOk());
    EXPECT_EQ(got, 5001u);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(result(fp->setPasswd("a", "b")), "29000");
    EXPECT_EQ(result(fp->recognizeFido(hidl_vec<int8_t>{1}, hidl_vec<int8_t>{})), "32000");
}

// The service's oneway calls on the callback arrive on the client's binder threads, which the
// proxy of setNotify started.
TEST_F(FingerprintAcrossProcesses, CallbackCallsArriveOnTheClientsThreads) {
    sp<TestCallback> callback = new TestCallback;
    EXPECT_EQ(result(fp->setNotify(callback, 7)), "1010");  // the service holds a proxy
    EXPECT_EQ(result(fp->recognize()), "11000");
    ASSERT_TRUE(callback->waitFor(2));
    auto heard = callback->all();
    EXPECT_EQ(heard[0].what, "notifyCallback(11,22,33)");
    EXPECT_EQ(heard[1].what, "dataCallback(44,[1,-2,3])");
    for (const auto& h : heard)
        EXPECT_NE(h.tid, threadId());
    // The same object sent again is a new binder: the service sees a second proxy.
    EXPECT_EQ(result(fp->setNotify(callback, 7)), "1011");
    EXPECT_EQ(result(fp->setNotify(nullptr, 7)), "1000");
}

}  // namespace
}  // namespace fingerprinttest
