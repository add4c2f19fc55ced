// The TEE connector service in a process of its own, found through a service-manager process:
// descriptors travel with SCM_RIGHTS and reach the service as new descriptors of the same open
// files, applications come back as proxies, and a cancellation runs beside a blocked command.
#include <androidtest/ChildProcess.h>
#include <androidtest/ServiceManagerProcess.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <poll.h>
#include <unistd.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwGPApp.h>

#include <chrono>
#include <memory>
#include <thread>

#include "test/Buffers.h"
#include "test/TestTee.h"

namespace teetest {
namespace {

using ::android::hardware::IInterface;
using ::vendor::orv::hardware::joruneconnector::V1_0::BpHwApp;
using ::vendor::orv::hardware::joruneconnector::V1_0::BpHwGPApp;
using namespace std::chrono_literals;

class TeeAcrossProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        manager = std::make_unique<::android::test::ServiceManagerProcess>();
        ASSERT_TRUE(manager->running());
        server = std::make_unique<::android::test::ChildProcess>([] {
            // Calls of different client threads are served side by side.
            ::android::hardware::configureRpcThreadpool(2, true);
            sp<TestAppConnector> apps = new TestAppConnector;
            sp<TestGPAppConnector> gpApps = new TestGPAppConnector;
            if (apps->registerAsService() != ::android::OK ||
                gpApps->registerAsService() != ::android::OK) {
                return 1;
            }
            ::android::hardware::joinRpcThreadpool();
            return 0;
        });
        ASSERT_TRUE(
            ::android::test::waitForRegistration(IAppConnector::descriptor, "default", 10s));
        ASSERT_TRUE(
            ::android::test::waitForRegistration(IGPAppConnector::descriptor, "default", 10s));
        connector = IAppConnector::getService();
        gpConnector = IGPAppConnector::getService();
        ASSERT_NE(connector, nullptr);
        ASSERT_NE(gpConnector, nullptr);
    }

    sp<IApp> loadApp(uint32_t mode) {
        sp<IApp> app;
        EXPECT_TRUE(
            connector->load("ta", "main", mode, [&](int32_t, bool, const sp<IApp>& a) { app = a; })
                .isOk());
        return app;
    }
    sp<IGPApp> loadGPApp(uint32_t mode) {
        sp<IGPApp> app;
        EXPECT_TRUE(
            gpConnector
                ->load("gp", "main", mode, [&](int32_t, bool, const sp<IGPApp>& a) { app = a; })
                .isOk());
        return app;
    }

    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
    std::unique_ptr<::android::test::ChildProcess> server;
    sp<IAppConnector> connector;
    sp<IGPAppConnector> gpConnector;
};

TEST_F(TeeAcrossProcesses, ABufferInEntryTwoReachesTheService) {
    sp<IApp> app = loadApp(kFresh);
    ASSERT_NE(app, nullptr);
    MemFd mem("bytes from the client");
    Handle h({mem.fd}, {});
    JORUNECom_ion_fd_info info = emptyInfo();
    info.data[0].cmd_buf_offset = 1;
    info.data[1].cmd_buf_offset = 4294967295u;
    info.data[2].fd_handle = h.nh;
    info.data[2].cmd_buf_offset = 2;
    info.data[3].cmd_buf_offset = 3;
    int32_t status = -1;
    std::string result;
    ASSERT_TRUE(app->sendModifiedCommand(bytesOf("abcdefgh"), 0, info,
                                         [&](int32_t s, const hidl_vec<uint8_t>& r) {
                                             status = s;
                                             result = textOf(r);
                                         })
                    .isOk());
    EXPECT_EQ(status, 0);
    std::string patched = "abcdefgh";
    const uint32_t size = 21;
    memcpy(&patched[2], &size, 4);
    EXPECT_EQ(result,
              "[0] empty @1\n[1] empty @4294967295\n[2] fds=1 ints=0 () file=" + mem.identity() +
                  " size=21 data=bytes from the c @2\n[3] empty @3\ncmd=" + patched);
}

TEST_F(TeeAcrossProcesses, HandleWithSeveralDescriptorsAndIntegersArrivesWhole) {
    sp<IGPApp> app = loadGPApp(kFresh);
    ASSERT_NE(app, nullptr);
    MemFd a("alpha"), b("beta"), c("gamma");
    Handle h({a.fd, b.fd, c.fd}, {-1, 0, 65536, 3});
    JORUNECom_ion_fd_info info = emptyInfo();
    info.data[1].fd_handle = h.nh;
    std::string result;
    ASSERT_TRUE(app->openSession(bytesOf("1234"), 8, info,
                                 [&](int32_t, const hidl_vec<uint8_t>& r) { result = textOf(r); })
                    .isOk());
    EXPECT_EQ(result.substr(0, result.find("cmd=")),
              "open 8\n[0] empty @0\n[1] fds=3 ints=4 (-1,0,65536,3) file=" + a.identity() +
                  " size=5 data=alpha @0\n[2] empty @0\n[3] empty @0\n");
}

// Neither side keeps a descriptor of a finished call.
TEST_F(TeeAcrossProcesses, DescriptorCountsStayTheSameOverAThousandCalls) {
    sp<IGPApp> app = loadGPApp(kFresh);
    ASSERT_NE(app, nullptr);
    MemFd mem("steady");
    Handle h({mem.fd, mem.fd}, {4});
    JORUNECom_ion_fd_info info = emptyInfo();
    for (size_t i = 0; i < 4; ++i)
        info.data[i].fd_handle = h.nh;
    auto serviceFds = [&] {
        int32_t n = -1;
        EXPECT_TRUE(app->closeSession(hidl_vec<uint8_t>{}, kCountDescriptors,
                                      [&](int32_t s, const hidl_vec<uint8_t>&) { n = s; })
                        .isOk());
        return n;
    };
    auto cb = [](int32_t, const hidl_vec<uint8_t>&) {};
    // The first call sets up the connection and the threads that serve it.
    ASSERT_TRUE(app->invokeCommand(bytesOf("12345678"), 0, info, cb).isOk());
    const size_t clientBefore = openFdCount();
    const int32_t serviceBefore = serviceFds();
    ASSERT_GT(serviceBefore, 0);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(app->invokeCommand(bytesOf("12345678"), 0, info, cb).isOk()) << i;
    }
    EXPECT_EQ(openFdCount(), clientBefore);
    EXPECT_EQ(serviceFds(), serviceBefore);
}

TEST_F(TeeAcrossProcesses, ApplicationsComeBackAsProxies) {
    sp<IApp> first = loadApp(kSame);
    sp<IApp> second = loadApp(kSame);
    sp<IApp> fresh = loadApp(kFresh);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(first->isRemote());
    EXPECT_NE(dynamic_cast<BpHwApp*>(first.get()), nullptr);
    // The service's object keeps one stub: the same binder both times.
    EXPECT_EQ(IInterface::asBinder(dynamic_cast<BpHwApp*>(first.get())),
              IInterface::asBinder(dynamic_cast<BpHwApp*>(second.get())));
    EXPECT_NE(IInterface::asBinder(dynamic_cast<BpHwApp*>(first.get())),
              IInterface::asBinder(dynamic_cast<BpHwApp*>(fresh.get())));
    EXPECT_EQ(first->unload(), kUnloaded);
    EXPECT_EQ(toString(first),
              std::string("[class or subclass of ") + IApp::descriptor + "]@remote");

    sp<IGPApp> gp = loadGPApp(kFresh);
    ASSERT_NE(gp, nullptr);
    EXPECT_NE(dynamic_cast<BpHwGPApp*>(gp.get()), nullptr);
    EXPECT_EQ(gp->unload(), kGPUnloaded);

    // No application: a null reference with the status and the flag.
    int calls = 0;
    bool flag = true;
    sp<IApp> none = new TestApp;
    ASSERT_TRUE(connector
                    ->load("ta", "x", kNull,
                           [&](int32_t s, bool f, const sp<IApp>& a) {
                               ++calls;
                               flag = f;
                               none = a;
                               EXPECT_EQ(s, 0);
                           })
                    .isOk());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(flag);
    EXPECT_EQ(none, nullptr);

    // An application the service cannot send: the call fails and the callback is not called.
    calls = 0;
    auto ret =
        gpConnector->load("gp", "x", kForeign, [&](int32_t, bool, const sp<IGPApp>&) { ++calls; });
    EXPECT_FALSE(ret.isOk());
    EXPECT_EQ(calls, 0);
    // The service goes on serving.
    EXPECT_NE(loadGPApp(kFresh), nullptr);
}

// The service serves a cancellation while a command of the same application blocks.
TEST_F(TeeAcrossProcesses, CancellationReleasesABlockedCommand) {
    sp<IGPApp> app = loadGPApp(kSame);
    ASSERT_NE(app, nullptr);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    Handle h({fds[1]}, {});
    JORUNECom_ion_fd_info info = emptyInfo();
    info.data[0].fd_handle = h.nh;
    int32_t status = 0;
    std::thread blocked([&] {
        app->invokeCommand(bytesOf("x"), kBlockUntilCancelled, info,
                           [&](int32_t s, const hidl_vec<uint8_t>&) { status = s; });
    });
    // The service writes a byte when it starts waiting.
    pollfd p{fds[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 20000), 1);
    char byte = 0;
    EXPECT_EQ(::read(fds[0], &byte, 1), 1);
    // Released even if the wait above failed, so that the thread always ends.
    EXPECT_EQ(app->requestCancellation(9), 1);
    blocked.join();
    EXPECT_EQ(status, kCancelled);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace teetest
