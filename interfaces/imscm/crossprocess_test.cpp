// Versions 1.0 and 1.1 meeting across processes, through a service-manager process of the
// test's own: each client version on each service version, listeners of both versions, and
// connections with their listeners both ways. Interface chains are read from the remote objects.
#include <androidtest/ChildProcess.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/ServiceManagerProcess.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>

#include <chrono>
#include <future>
#include <memory>

#include <com/velmarin/orv/imscmservice/1.1/BpHwImsCmService.h>

#include "test/TestImsCm.h"

namespace imscmtest {
namespace {

using ::android::OK;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Status;
using ::android::hidl::base::V1_0::IBase;
using namespace std::chrono_literals;

constexpr const char* kBase = "android.hidl.base@1.0::IBase";

std::vector<std::string> chainOf(IBase& o) {
    std::vector<std::string> chain;
    EXPECT_TRUE(::android::test::interfaceChainOf(o, &chain));
    return chain;
}

class ImsCmAcrossProcesses : public ::testing::Test {
  protected:
    // Serves a 1.1 service, or one of version 1.0 only, from another process.
    void serve(bool versionOnePointOne) {
        manager = std::make_unique<::android::test::ServiceManagerProcess>();
        ASSERT_TRUE(manager->running());
        server = std::make_unique<::android::test::ChildProcess>([versionOnePointOne] {
            ::android::status_t err;
            if (versionOnePointOne) {
                sp<TestService11> impl = new TestService11;
                err = impl->registerAsService();
            } else {
                sp<TestService10> impl = new TestService10;
                err = impl->registerAsService();
            }
            if (err != OK)
                return 1;
            ::android::hardware::joinRpcThreadpool();
            return 0;
        });
        ASSERT_TRUE(::android::test::waitForRegistration(
            versionOnePointOne ? V1_1::IImsCmService::descriptor : V1_0::IImsCmService::descriptor,
            "default", 10s));
    }

    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
    std::unique_ptr<::android::test::ChildProcess> server;
};

TEST_F(ImsCmAcrossProcesses, NewClientNewServiceWithListenersAndConnections) {
    serve(true);
    sp<V1_1::IImsCmService> service = V1_1::IImsCmService::getService();
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(service->isRemote());
    EXPECT_EQ(chainOf(*service),
              (std::vector<std::string>{V1_1::IImsCmService::descriptor,
                                        V1_0::IImsCmService::descriptor, kBase}));

    sp<TestServiceListener11> listener = new TestServiceListener11;
    EXPECT_EQ(service->InitializeService_1_1("8931", listener, 11),
              IMSCM_STATUSCODE::IMSCM_SUCCESS);
    ASSERT_TRUE(listener->calls.waitFor(2));
    EXPECT_TRUE(listener->lastConfig == sampleConfig11("init"));
    EXPECT_EQ(service->triggerACSRequest(
                  handleFor("8931"),
                  V1_1::IMSCM_AUTOCONFIG_TRIGGER_REASON::IMSCM_AUTOCONFIG_REFRESH_TOKEN, 12),
              IMSCM_STATUSCODE::IMSCM_SUCCESS);
    ASSERT_TRUE(listener->calls.waitFor(3));
    // The same listener through an inherited code, and the 1.0 record through another.
    EXPECT_EQ(service->InitializeService("8931", listener, 13), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    ASSERT_TRUE(listener->calls.waitFor(4));
    EXPECT_EQ(service->getConfiguration(1, V1_0::IMSCM_ConfigType::IMSCM_DEVICE_CONFIG, 14),
              IMSCM_STATUSCODE::IMSCM_SUCCESS);
    ASSERT_TRUE(listener->calls.waitFor(5));
    const std::string cm = num(handleFor("8931"));
    EXPECT_EQ(listener->calls.lines(),
              (std::vector<std::string>{
                  "onServiceReady " + cm + " 11 IMSCM_STATUS_READY", "onConfigurationChange_1_1 11",
                  "onAcsConnectionStatusChange IMSCM_AUTOCONFIG_CONNECTION_ON 12",
                  "onServiceReady " + cm + " 13 IMSCM_STATUS_READY",
                  "onConfigurationChange " + V1_0::toString(sampleConfig10("get")) + " 14"}));

    sp<TestConnectionListener11> connListener = new TestConnectionListener11;
    sp<V1_0::IImsCMConnection> conn = service->createConnection(7, connListener, "sip:conn");
    ASSERT_NE(conn, nullptr);
    EXPECT_TRUE(conn->isRemote());
    EXPECT_EQ(chainOf(*conn), (std::vector<std::string>{V1_1::IImsCMConnection::descriptor,
                                                        V1_0::IImsCMConnection::descriptor,
                                                        kBase}));
    sp<V1_1::IImsCMConnection> conn11 = V1_1::IImsCMConnection::castFrom(conn);
    ASSERT_NE(conn11, nullptr);
    ASSERT_TRUE(connListener->calls.waitFor(1));
    V1_0::IMSCM_CONN_MESSAGE message{};
    message.outboundProxy = "pcscf.example";
    message.remotePort = 5060;
    message.callId = "call-1";
    message.message = hidl_vec<uint8_t>{'I', 'N', 'V', 0, 0xff};
    EXPECT_EQ(conn11->sendMessage(message, 21), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    ASSERT_TRUE(connListener->calls.waitFor(3));
    EXPECT_EQ(connListener->calls.lines(),
              (std::vector<std::string>{
                  "onEventReceived {.eEvent = IMSCM_CONNECTION_REGISTERED, .featureTag = "
                  "\"sip:conn\"}",
                  "handleIncomingMessage {.message = [5]{73, 78, 86, 0, 255}, .recvdAddr = "
                  "\"pcscf.example\"}",
                  "onCommandStatus IMSCM_SUCCESS 21"}));
    EXPECT_EQ(conn11->closeTransaction("sip:conn", 1), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(conn11->setStatus("abc", 3), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    // The service recognises its own connection when it comes back.
    EXPECT_EQ(service->closeConnection(7, conn), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(service->closeService(7), IMSCM_STATUSCODE::IMSCM_SUCCESS);
}

TEST_F(ImsCmAcrossProcesses, OldClientFindsTheNewService) {
    serve(true);
    sp<V1_0::IImsCmService> service = V1_0::IImsCmService::getService();
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(service->isRemote());
    EXPECT_EQ(chainOf(*service),
              (std::vector<std::string>{V1_1::IImsCmService::descriptor,
                                        V1_0::IImsCmService::descriptor, kBase}));
    sp<TestServiceListener10> listener = new TestServiceListener10;
    EXPECT_EQ(service->InitializeService("55", listener, 1), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(service->getConfiguration(2, V1_0::IMSCM_ConfigType::IMSCM_USER_CONFIG, 3),
              IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(service->triggerDeRegistration(2, 4), IMSCM_STATUSCODE::IMSCM_NOT_ALLOWED);
    ASSERT_TRUE(listener->calls.waitFor(2));
    EXPECT_EQ(listener->calls.lines(),
              (std::vector<std::string>{
                  "onServiceReady " + num(handleFor("55")) + " 1 IMSCM_STATUS_READY",
                  "onConfigurationChange " + V1_0::toString(sampleConfig10("get")) + " 3"}));
    sp<TestConnectionListener10> connListener = new TestConnectionListener10;
    sp<V1_0::IImsCMConnection> conn = service->createConnection(2, connListener, "sip:old");
    ASSERT_NE(conn, nullptr);
    ASSERT_TRUE(connListener->calls.waitFor(1));
    EXPECT_EQ(conn->closeAllTransactions(9), static_cast<IMSCM_STATUSCODE>(3));
    // The old client's reference is a 1.1 service underneath.
    EXPECT_NE(static_cast<sp<V1_1::IImsCmService>>(V1_1::IImsCmService::castFrom(service)),
              nullptr);
}

// An old client that asks before the new service has registered waits, and is woken by the
// registration of the 1.1 service under its 1.0 name.
TEST(ImsCmLookup, OldClientWaitsForTheNewService) {
    ::android::test::ServiceManagerProcess manager(
        {std::string(V1_0::IImsCmService::descriptor) + "/default=hwbinder"});
    ASSERT_TRUE(manager.running());
    ::android::test::ChildProcess server(
        [] {
            sp<TestService11> impl = new TestService11;
            if (impl->registerAsService() != OK)
                return 1;
            ::android::hardware::joinRpcThreadpool();
            return 0;
        },
        ::android::test::ChildProcess::Start::kOnRelease);
    auto lookup = std::async(std::launch::async, [] { return V1_0::IImsCmService::getService(); });
    server.release();
    ASSERT_EQ(lookup.wait_for(20s), std::future_status::ready);
    sp<V1_0::IImsCmService> service = lookup.get();
    ASSERT_NE(service, nullptr);
    EXPECT_NE(static_cast<sp<V1_1::IImsCmService>>(V1_1::IImsCmService::castFrom(service)),
              nullptr);
}

TEST_F(ImsCmAcrossProcesses, NewClientOnAnOldServiceCastsToNull) {
    serve(false);
    sp<V1_0::IImsCmService> service = V1_0::IImsCmService::getService();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(chainOf(*service),
              (std::vector<std::string>{V1_0::IImsCmService::descriptor, kBase}));
    EXPECT_EQ(static_cast<sp<V1_1::IImsCmService>>(V1_1::IImsCmService::castFrom(service)),
              nullptr);
    auto withError = V1_1::IImsCmService::castFrom(service, true);
    EXPECT_TRUE(withError.isOk());
    EXPECT_EQ(static_cast<sp<V1_1::IImsCmService>>(withError), nullptr);
    EXPECT_EQ(V1_1::IImsCmService::tryGetService(), nullptr);
    // The old service still serves the new client's 1.0 calls.
    sp<TestServiceListener11> listener = new TestServiceListener11;
    EXPECT_EQ(service->addListener(3, listener), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    ASSERT_TRUE(listener->calls.waitFor(1));
    EXPECT_EQ(listener->calls.lines(),
              (std::vector<std::string>{"onStatusChange IMSCM_STATUS_READY"}));
}

// A listener of version 1.0 only, sent where a 1.1 listener belongs: the service gets a 1.1
// proxy without a check of its chain; the 1.0 callbacks arrive, the 1.1 ones are lost and the
// service is not told.
TEST_F(ImsCmAcrossProcesses, OldListenerInANewMethod) {
    serve(true);
    sp<V1_1::IImsCmService> service = V1_1::IImsCmService::getService();
    ASSERT_NE(service, nullptr);
    sp<TestServiceListener10> listener = new TestServiceListener10;
    sp<IBinder> listenerBinder = ::android::hardware::toBinder<V1_0::IImsCmServiceListener>(
        sp<V1_0::IImsCmServiceListener>(listener));
    ASSERT_NE(listenerBinder, nullptr);
    sp<IBinder> serviceBinder = ::android::hardware::toBinder<V1_1::IImsCmService>(service);
    ::android::hardware::ProcessState::self()->startThreadPool();
    auto addListener11 = [&] {
        Parcel data, reply;
        data.writeInterfaceToken(V1_1::IImsCmService::descriptor);
        data.writeUint64(5);
        data.writeStrongBinder(listenerBinder);
        EXPECT_EQ(serviceBinder->transact(12, data, &reply, 0), OK);
        Status status;
        EXPECT_EQ(::android::hardware::readFromParcel(&status, reply), OK);
        EXPECT_TRUE(status.isOk());
        uint32_t result = 99;
        EXPECT_EQ(reply.readUint32(&result), OK);
        return static_cast<IMSCM_STATUSCODE>(result);
    };
    // SUCCESS: the implementation got a listener, not null.
    EXPECT_EQ(addListener11(), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(service->triggerACSRequest(5, {}, 6), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(addListener11(), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    ASSERT_TRUE(listener->calls.waitFor(2));
    EXPECT_EQ(listener->calls.lines(),
              (std::vector<std::string>{"onStatusChange IMSCM_STATUS_READY",
                                        "onStatusChange IMSCM_STATUS_READY"}));
}

}  // namespace
}  // namespace imscmtest
