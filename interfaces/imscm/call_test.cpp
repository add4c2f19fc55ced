// The four 1.1 interfaces in one process: identity and casts, every code through proxy and stub
// over the runtime's in-process transport (a full serialise and deserialise both ways), the wire
// form of the new codes, and what each stub refuses.
#include <androidtest/ChildProcess.h>
#include <androidtest/ForwardingBinder.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/ParcelFaults.h>
#include <androidtest/ScriptedBinder.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/ProcessState.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <com/velmarin/orv/imscmservice/1.0/BnHwImsCmService.h>
#include <com/velmarin/orv/imscmservice/1.0/BnHwImsCmServiceListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCMConnection.h>
#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCMConnectionListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCmService.h>
#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCmServiceListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BpHwImsCMConnection.h>
#include <com/velmarin/orv/imscmservice/1.1/BpHwImsCMConnectionListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BpHwImsCmService.h>
#include <com/velmarin/orv/imscmservice/1.1/BpHwImsCmServiceListener.h>

#include "test/TestImsCm.h"

namespace imscmtest {
namespace {

using ::android::OK;
using ::android::status_t;
using ::android::hardware::hidl_array;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Status;
using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;

constexpr const char* kBase = "android.hidl.base@1.0::IBase";
constexpr const char* kService11 = "com.velmarin.orv.imscmservice@1.1::IImsCmService";
constexpr const char* kService10 = "com.velmarin.orv.imscmservice@1.0::IImsCmService";
constexpr const char* kListener11 = "com.velmarin.orv.imscmservice@1.1::IImsCmServiceListener";
constexpr const char* kListener10 = "com.velmarin.orv.imscmservice@1.0::IImsCmServiceListener";
constexpr const char* kConnection11 = "com.velmarin.orv.imscmservice@1.1::IImsCMConnection";
constexpr const char* kConnection10 = "com.velmarin.orv.imscmservice@1.0::IImsCMConnection";
constexpr const char* kConnListener11 =
    "com.velmarin.orv.imscmservice@1.1::IImsCMConnectionListener";
constexpr const char* kConnListener10 =
    "com.velmarin.orv.imscmservice@1.0::IImsCMConnectionListener";

constexpr status_t kUnknownError = static_cast<status_t>(0x80000000);
constexpr status_t kBadType = static_cast<status_t>(0x80000001);

std::vector<std::string> chainOf(IBase& o) {
    std::vector<std::string> chain;
    EXPECT_TRUE(::android::test::interfaceChainOf(o, &chain));
    return chain;
}

std::vector<hidl_array<uint8_t, 32>> hashesOf(IBase& o) {
    std::vector<hidl_array<uint8_t, 32>> out;
    o.getHashChain([&](const hidl_vec<hidl_array<uint8_t, 32>>& h) {
        for (const auto& x : h)
            out.push_back(x);
    });
    return out;
}

TEST(ImsCmInterface, EveryInterfaceHasTheChainOfThree) {
    struct Case {
        sp<IBase> v11;
        sp<IBase> v10;
        const char* own;
        const char* parent;
    };
    const Case cases[] = {
        {new TestService11, new TestService10, kService11, kService10},
        {new TestServiceListener11, new TestServiceListener10, kListener11, kListener10},
        {new TestConnection11("u"), new TestConnection10("u"), kConnection11, kConnection10},
        {new TestConnectionListener11, new TestConnectionListener10, kConnListener11,
         kConnListener10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chainOf(*c.v11), (std::vector<std::string>{c.own, c.parent, kBase}));
        EXPECT_EQ(chainOf(*c.v10), (std::vector<std::string>{c.parent, kBase}));
        std::string descriptor;
        c.v11->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; });
        EXPECT_EQ(descriptor, c.own);
        // Own digest first, then the parent's (the one the 1.0 interface reports for itself),
        // then the base interface's.
        auto h11 = hashesOf(*c.v11);
        auto h10 = hashesOf(*c.v10);
        ASSERT_EQ(h11.size(), 3u) << c.own;
        ASSERT_EQ(h10.size(), 2u) << c.own;
        EXPECT_EQ(h11[1], h10[0]) << c.own;
        EXPECT_NE(h11[0], h11[1]) << c.own;
        const hidl_array<uint8_t, 32> baseHash(::android::hidl::base::V1_0::kIBaseHash);
        EXPECT_TRUE(h11[2] == baseHash);
        DebugInfo info{};
        c.v11->getDebugInfo([&](const DebugInfo& i) { info = i; });
        EXPECT_EQ(info.pid, -1);
        EXPECT_EQ(info.ptr, 0u);
        EXPECT_EQ(info.arch, sizeof(void*) == 8 ? DebugInfo::Architecture::IS_64BIT
                                                : DebugInfo::Architecture::IS_32BIT);
    }
    EXPECT_EQ(std::string(V1_1::IImsCmService::descriptor), kService11);
    EXPECT_EQ(std::string(V1_0::IImsCmService::descriptor), kService10);
    EXPECT_EQ(V1_1::toString(sp<V1_1::IImsCmService>(new TestService11)),
              std::string("[class or subclass of ") + kService11 + "]@local");
}

TEST(ImsCmInterface, CastsFromVersionOneAndFromBase) {
    sp<TestService11> v11 = new TestService11;
    sp<TestService10> v10 = new TestService10;
    sp<V1_0::IImsCmService> parentOf11 = v11;
    EXPECT_EQ(static_cast<sp<V1_1::IImsCmService>>(V1_1::IImsCmService::castFrom(parentOf11)).get(),
              v11.get());
    EXPECT_EQ(static_cast<sp<V1_1::IImsCmService>>(V1_1::IImsCmService::castFrom(sp<IBase>(v11)))
                  .get(),
              v11.get());
    EXPECT_EQ(static_cast<sp<V1_1::IImsCmService>>(
                  V1_1::IImsCmService::castFrom(sp<V1_0::IImsCmService>(v10))),
              nullptr);
    EXPECT_EQ(static_cast<sp<V1_1::IImsCmService>>(
                  V1_1::IImsCmService::castFrom(sp<V1_0::IImsCmService>(nullptr))),
              nullptr);
    sp<TestServiceListener10> l10 = new TestServiceListener10;
    EXPECT_EQ(static_cast<sp<V1_1::IImsCmServiceListener>>(
                  V1_1::IImsCmServiceListener::castFrom(sp<V1_0::IImsCmServiceListener>(l10))),
              nullptr);
    sp<TestConnection11> c11 = new TestConnection11("u");
    EXPECT_EQ(static_cast<sp<V1_1::IImsCMConnection>>(
                  V1_1::IImsCMConnection::castFrom(sp<V1_0::IImsCMConnection>(c11)))
                  .get(),
              c11.get());
    sp<TestConnectionListener10> cl10 = new TestConnectionListener10;
    EXPECT_EQ(static_cast<sp<V1_1::IImsCMConnectionListener>>(
                  V1_1::IImsCMConnectionListener::castFrom(sp<IBase>(cl10))),
              nullptr);
}

// Forwards to the stub, keeping the code and flags of every request and running a check of the
// request's bytes before it goes.
struct RecordingBinder : public ::android::test::ForwardingBinder {
    explicit RecordingBinder(sp<IBinder> target) : ForwardingBinder(target) {}
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                      TransactCallback callback) override {
        codes.push_back(code);
        flagsSeen.push_back(flags);
        if (inspect) {
            inspect(code, data);
            data.setDataPosition(0);
        }
        return ForwardingBinder::transact(code, data, reply, flags, callback);
    }
    std::vector<uint32_t> codes;
    std::vector<uint32_t> flagsSeen;
    std::function<void(uint32_t, const Parcel&)> inspect;
};

class ImsCmCall : public ::testing::Test {
  protected:
    void SetUp() override {
        impl = new TestService11;
        binder = new RecordingBinder(new V1_1::BnHwImsCmService(impl));
        proxy = new V1_1::BpHwImsCmService(binder);
    }
    sp<TestService11> impl;
    sp<RecordingBinder> binder;
    sp<V1_1::IImsCmService> proxy;
};

TEST_F(ImsCmCall, EveryCodeReachesTheImplementationWithItsArguments) {
    sp<TestServiceListener10> l10 = new TestServiceListener10;
    sp<TestServiceListener11> l11 = new TestServiceListener11;
    sp<TestConnectionListener11> cl = new TestConnectionListener11;
    const uint64_t cm = 0x1122334455667788ull;
    using S = IMSCM_STATUSCODE;
    EXPECT_EQ(proxy->InitializeService("8901", l10, 7), S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->addListener(cm, l10), S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->removeListener(cm, l10), S::IMSCM_SUCCESS);
    sp<V1_0::IImsCMConnection> conn = proxy->createConnection(cm, cl, "sip:a@b");
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(proxy->closeConnection(cm, conn), S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->getConfiguration(cm, V1_0::IMSCM_ConfigType::IMSCM_AUTO_CONFIG, 3),
              S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->triggerRegistration(cm, 4), S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->triggerDeRegistration(cm, 5), S::IMSCM_NOT_ALLOWED);
    EXPECT_EQ(proxy->closeService(cm), S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->methodResponse(cm, "OPTIONS", 0xfffe, 6), S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->InitializeService_1_1("89014", l11, 8), S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->addListener_1_1(cm, l11), S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->removeListener_1_1(cm, l11), S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->triggerACSRequest(
                  cm, V1_1::IMSCM_AUTOCONFIG_TRIGGER_REASON::IMSCM_AUTOCONFIG_DEVICE_UPGRADE, 9),
              S::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->triggerACSRequest(cm, static_cast<V1_1::IMSCM_AUTOCONFIG_TRIGGER_REASON>(7),
                                       10),
              S::IMSCM_INVALID_PARAM);

    const std::string c = num(cm);
    EXPECT_EQ(impl->calls.lines(),
              (std::vector<std::string>{
                  "InitializeService 8901 7", "addListener " + c, "removeListener " + c,
                  "createConnection " + c + " sip:a@b", "closeConnection " + c,
                  "getConfiguration " + c + " IMSCM_AUTO_CONFIG", "triggerRegistration " + c,
                  "triggerDeRegistration " + c + " 5", "closeService " + c,
                  "methodResponse " + c + " OPTIONS 65534 6", "InitializeService_1_1 89014 8",
                  "addListener_1_1 " + c, "removeListener_1_1 " + c,
                  "triggerACSRequest " + c + " IMSCM_AUTOCONFIG_DEVICE_UPGRADE 9",
                  "triggerACSRequest " + c + " 0x7 10"}));
    EXPECT_EQ(binder->codes,
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14}));
    for (uint32_t f : binder->flagsSeen)
        EXPECT_EQ(f, 0u);
    // In one process a listener arrives as the object itself and hears its callbacks.
    EXPECT_EQ(impl->listener11.get(), static_cast<V1_1::IImsCmServiceListener*>(l11.get()));
    EXPECT_EQ(l10->calls.lines(),
              (std::vector<std::string>{
                  "onServiceReady " + num(handleFor("8901")) + " 7 IMSCM_STATUS_READY",
                  "onStatusChange IMSCM_STATUS_READY",
                  "onConfigurationChange " + V1_0::toString(sampleConfig10("get")) + " 3",
                  "onCommandStatus 4 IMSCM_SUCCESS"}));
    EXPECT_EQ(l11->calls.lines(),
              (std::vector<std::string>{
                  "onServiceReady " + num(handleFor("89014")) + " 8 IMSCM_STATUS_READY",
                  "onConfigurationChange_1_1 8", "onStatusChange IMSCM_STATUS_READY",
                  "onAcsConnectionStatusChange IMSCM_AUTOCONFIG_CONNECTION_ON 77",
                  "onAcsConnectionStatusChange IMSCM_AUTOCONFIG_CONNECTION_ON 9"}));
    EXPECT_TRUE(l11->lastConfig == sampleConfig11("init"));
}

// Inherited codes carry the 1.0 token, written by the 1.0 routines; the new codes the 1.1 one,
// with their arguments as the wire form fixes them.
TEST_F(ImsCmCall, RequestLayoutOfBothKindsOfCode) {
    std::vector<std::string> tokens;
    std::vector<std::string> problems;
    binder->inspect = [&](uint32_t code, const Parcel& data) {
        data.setDataPosition(0);
        std::string token = data.enforceInterface(kService11)   ? kService11
                            : (data.setDataPosition(0), data.enforceInterface(kService10))
                                ? kService10
                                : "?";
        tokens.push_back(token);
        auto want = [&](bool ok, const char* what) {
            if (!ok)
                problems.push_back(std::to_string(code) + ": " + what);
        };
        size_t handle = 0;
        const void* buf = nullptr;
        uint64_t u64 = 0;
        uint32_t u32 = 0;
        sp<IBinder> b;
        switch (code) {
            case 11: {
                want(data.readBuffer(16, &handle, &buf) == OK, "string header");
                const void* chars = nullptr;
                want(data.readEmbeddedBuffer(6, nullptr, handle, 0, &chars) == OK &&
                         std::string(static_cast<const char*>(chars)) == "89014",
                     "string characters at parent offset 0");
                want(data.readNullableStrongBinder(&b) == OK && b == nullptr, "null binder");
                want(data.readUint32(&u32) == OK && u32 == 8, "userdata");
                break;
            }
            case 12:
            case 13:
                want(data.readUint64(&u64) == OK && u64 == 42, "handle");
                want(data.readNullableStrongBinder(&b) == OK && b != nullptr, "binder");
                break;
            case 14:
                want(data.readUint64(&u64) == OK && u64 == 42, "handle");
                want(data.readUint32(&u32) == OK && u32 == 3, "reason");
                want(data.readUint32(&u32) == OK && u32 == 0xabcdef01u, "userdata");
                break;
            default:
                return;
        }
        want(data.dataAvail() == 0, "nothing after the arguments");
    };
    sp<TestServiceListener11> l11 = new TestServiceListener11;
    EXPECT_EQ(proxy->InitializeService_1_1("89014", nullptr, 8),
              IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER);
    EXPECT_EQ(proxy->addListener_1_1(42, l11), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->removeListener_1_1(42, l11), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(
        proxy->triggerACSRequest(
            42, V1_1::IMSCM_AUTOCONFIG_TRIGGER_REASON::IMSCM_AUTOCONFIG_INVALID_CREDENTIAL,
            0xabcdef01u),
        IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->closeService(42), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(tokens, (std::vector<std::string>{kService11, kService11, kService11, kService11,
                                                kService10}));
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    // The stub handed the null listener on as null.
    EXPECT_EQ(impl->calls.lines().front(), "InitializeService_1_1 89014 8 null");
}

// A proxy that sends a listener starts the thread pool for the callbacks, also for a null one.
TEST(ImsCmProxy, SendingAListenerStartsTheThreadPool) {
    ::android::test::ChildProcess child([] {
        auto ps = ::android::hardware::ProcessState::self();
        if (ps->isThreadPoolStarted())
            return 2;
        sp<TestService11> impl = new TestService11;
        sp<V1_1::IImsCmService> proxy =
            new V1_1::BpHwImsCmService(new V1_1::BnHwImsCmService(impl));
        if (proxy->triggerACSRequest(1, {}, 0) != IMSCM_STATUSCODE::IMSCM_SUCCESS)
            return 3;
        if (ps->isThreadPoolStarted())
            return 4;  // no listener, no pool
        if (proxy->InitializeService_1_1("x", nullptr, 0) !=
            IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER)
            return 5;
        return ps->isThreadPoolStarted() ? 0 : 6;
    });
    int status = child.wait(std::chrono::seconds(60));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ImsCmCall, ClientAndServerTraces) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    EXPECT_EQ(proxy->triggerACSRequest(1, {}, 0), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(proxy->closeService(1), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IImsCmService::triggerACSRequest::client",
                                   "HIDL::IImsCmService::triggerACSRequest::server",
                                   "HIDL::IImsCmService::closeService::client",
                                   "HIDL::IImsCmService::closeService::server",
                               }));
    EXPECT_EQ(traces.endCount(), 4u);
}

TEST_F(ImsCmCall, ListenerWithoutAStubSendsNothing) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    sp<UnknownServiceListener> odd = new UnknownServiceListener;
    auto ret = proxy->addListener_1_1(1, odd);
    EXPECT_FALSE(ret.isOk());
    EXPECT_EQ(ret.getStatus().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(ret.getStatus().transactionError(), kUnknownError);
    EXPECT_TRUE(binder->codes.empty());
    EXPECT_TRUE(impl->calls.lines().empty());
    EXPECT_EQ(traces.endCount(), traces.begins().size());
}

// Requests written by hand, as the transport would deliver them.
class ImsCmStubs : public ::testing::Test {
  protected:
    void SetUp() override {
        service = new TestService11;
        listener = new TestServiceListener11;
        connection = new TestConnection11("conn");
        connListener = new TestConnectionListener11;
        stubs = {
            {new V1_1::BnHwImsCmService(service), kService11, kService10, 14, false},
            {new V1_1::BnHwImsCmServiceListener(listener), kListener11, kListener10, 6, true},
            {new V1_1::BnHwImsCMConnection(connection), kConnection11, kConnection10, 6, false},
            {new V1_1::BnHwImsCMConnectionListener(connListener), kConnListener11,
             kConnListener10, 3, true},
        };
    }
    size_t callsSoFar() {
        return service->calls.lines().size() + listener->calls.lines().size() +
               connListener->calls.lines().size() + connection->listeners.size();
    }
    struct Stub {
        sp<::android::hidl::base::V1_0::BnHwBase> binder;
        const char* token;
        const char* parentToken;
        uint32_t codes;
        bool oneway;
    };
    sp<TestService11> service;
    sp<TestServiceListener11> listener;
    sp<TestConnection11> connection;
    sp<TestConnectionListener11> connListener;
    std::vector<Stub> stubs;
};

// Two-way codes refuse the oneway flag and listener codes require it, before anything is read.
TEST_F(ImsCmStubs, EveryCodeChecksItsDirection) {
    for (const auto& s : stubs) {
        for (uint32_t code = 1; code <= s.codes; ++code) {
            Parcel data;
            data.writeInterfaceToken(s.token);
            Parcel reply;
            uint32_t wrong = s.oneway ? 0 : IBinder::FLAG_ONEWAY;
            EXPECT_EQ(s.binder->onTransact(code, data, &reply, wrong, nullptr), kUnknownError)
                << s.token << " " << code;
            EXPECT_EQ(reply.dataSize(), 0u) << s.token << " " << code;
        }
    }
    EXPECT_EQ(callsSoFar(), 0u);
}

// Each code checks the token its own routine writes: the 1.0 descriptor for the inherited codes,
// the 1.1 descriptor for the new ones.
TEST_F(ImsCmStubs, EveryCodeChecksItsToken) {
    struct Case {
        size_t stub;
        uint32_t code;
        const char* token;
    };
    const Case cases[] = {
        {0, 1, kService11},   {0, 4, kListener10},    {0, 10, kService11},
        {0, 11, kService10},  {0, 14, kListener11},   {1, 1, kListener11},
        {1, 4, kService10},   {1, 5, kListener10},    {1, 6, kService11},
        {2, 1, kConnection11}, {2, 6, kConnListener10}, {3, 2, kConnListener11},
        {3, 3, kConnection10},
    };
    for (const auto& c : cases) {
        const Stub& s = stubs[c.stub];
        Parcel data;
        data.writeInterfaceToken(c.token);
        data.writeUint64(1);
        data.writeUint32(1);
        Parcel reply;
        EXPECT_EQ(s.binder->onTransact(c.code, data, &reply, s.oneway ? IBinder::FLAG_ONEWAY : 0,
                                       [](Parcel&) {}),
                  kBadType)
            << s.token << " " << c.code << " " << c.token;
    }
    EXPECT_EQ(callsSoFar(), 0u);
}

TEST_F(ImsCmStubs, UnknownCodeGoesToTheBase) {
    Parcel data;
    data.writeInterfaceToken(kService11);
    Parcel reply;
    EXPECT_EQ(stubs[0].binder->onTransact(15, data, &reply, 0, nullptr),
              ::android::UNKNOWN_TRANSACTION);
    EXPECT_EQ(stubs[1].binder->onTransact(7, data, &reply, IBinder::FLAG_ONEWAY, nullptr),
              ::android::UNKNOWN_TRANSACTION);
}

// In one process, a listener binder of another interface reaches the implementation as null.
TEST_F(ImsCmStubs, LocalListenerOfVersionOneOnlyArrivesAsNull) {
    sp<TestServiceListener10> l10 = new TestServiceListener10;
    Parcel data;
    data.writeInterfaceToken(kService11);
    data.writeUint64(5);
    ASSERT_EQ(data.writeStrongBinder(::android::hardware::toBinder<V1_0::IImsCmServiceListener>(
                  sp<V1_0::IImsCmServiceListener>(l10))),
              OK);
    Parcel reply;
    bool replied = false;
    EXPECT_EQ(stubs[0].binder->onTransact(12, data, &reply, 0, [&](Parcel&) { replied = true; }),
              OK);
    EXPECT_TRUE(replied);
    EXPECT_EQ(service->calls.lines(), (std::vector<std::string>{"addListener_1_1 5 null"}));
}

TEST_F(ImsCmStubs, ListenerCodesOfVersionOnePointOne) {
    V1_1::IMSCM_CONFIG_DATA config = sampleConfig11("stub");
    Parcel data;
    data.writeInterfaceToken(kListener11);
    ASSERT_EQ(::hidlgen::writeTop(data, config), OK);
    data.writeUint32(31);
    Parcel configReply;
    EXPECT_EQ(stubs[1].binder->onTransact(5, data, &configReply, IBinder::FLAG_ONEWAY, nullptr), OK);
    Parcel acs;
    acs.writeInterfaceToken(kListener11);
    acs.writeUint32(1);
    acs.writeUint32(32);
    Parcel reply;
    EXPECT_EQ(stubs[1].binder->onTransact(6, acs, &reply, IBinder::FLAG_ONEWAY, nullptr), OK);
    EXPECT_EQ(listener->calls.lines(),
              (std::vector<std::string>{
                  "onConfigurationChange_1_1 31",
                  "onAcsConnectionStatusChange IMSCM_AUTOCONFIG_CONNECTION_ON 32"}));
    EXPECT_TRUE(listener->lastConfig == config);
}


// A configuration code whose k-th child read fails gives that status from the stub and calls
// nothing, for the code of either version, through the 1.1 stub and the 1.0 stand-in's stub.
TEST_F(ImsCmStubs, ChildReadFailureOfAConfigurationCallsNothing) {
    using ::android::test::ParcelFaults;
    sp<TestServiceListener10> l10 = new TestServiceListener10;
    sp<V1_0::BnHwImsCmServiceListener> stub10 = new V1_0::BnHwImsCmServiceListener(l10);
    struct Case {
        const char* what;
        ::android::hidl::base::V1_0::BnHwBase* stub;
        uint32_t code;
        const char* token;
        bool version11;
        size_t children;
    };
    const V1_1::IMSCM_CONFIG_DATA config11 = sampleConfig11("s");
    const V1_0::IMSCM_CONFIG_DATA config10 = sampleConfig10("s");
    const Case cases[] = {
        {"1.1 stub, 1.1 code", stubs[1].binder.get(), 5, kListener11, true, 18},
        {"1.1 stub, 1.0 code", stubs[1].binder.get(), 3, kListener10, false, 16},
        {"1.0 stub", stub10.get(), 3, kListener10, false, 16},
    };
    for (const auto& c : cases) {
        for (size_t k = 0; k <= c.children; ++k) {
            Parcel data;
            data.writeInterfaceToken(c.token);
            // The parcel keeps pointers to the records: they outlive it.
            ASSERT_EQ(c.version11 ? ::hidlgen::writeTop(data, config11)
                                  : ::hidlgen::writeTop(data, config10),
                      OK);
            data.writeUint32(7);
            ASSERT_EQ(data.objectCount(), 1 + c.children) << c.what;
            status_t err = k % 2 ? ::android::NO_MEMORY : ::android::BAD_TYPE;
            ParcelFaults::failChildRead(data, k, err);
            Parcel reply;
            status_t got = c.stub->onTransact(c.code, data, &reply, IBinder::FLAG_ONEWAY, nullptr);
            if (k < c.children) {
                EXPECT_EQ(got, err) << c.what << " " << k;
                EXPECT_EQ(ParcelFaults::childReads(data), k + 1) << c.what << " " << k;
            } else {
                EXPECT_EQ(got, OK) << c.what;
                EXPECT_EQ(ParcelFaults::childReads(data), c.children) << c.what;
            }
        }
    }
    // Only the reads that met no failure reached an implementation.
    EXPECT_EQ(
        listener->calls.lines(),
        (std::vector<std::string>{"onConfigurationChange_1_1 7",
                                  "onConfigurationChange " + V1_0::toString(config10) + " 7"}));
    EXPECT_TRUE(listener->lastConfig == config11);
    EXPECT_EQ(l10->calls.lines(), (std::vector<std::string>{"onConfigurationChange " +
                                                            V1_0::toString(config10) + " 7"}));
}
}  // namespace
}  // namespace imscmtest

namespace imscmtest {
namespace {

// What every proxy sends: each code with its direction flag and the token of the routine that
// writes it (the 1.0 descriptor for inherited codes).
TEST(ImsCmProxies, EveryCodeCarriesItsFlagAndToken) {
    struct Sent {
        uint32_t code;
        uint32_t flags;
        std::string token;
    };
    std::vector<Sent> sent;
    const std::vector<std::string> tokens = {kService11,    kService10,     kListener11,
                                             kListener10,   kConnection11,  kConnection10,
                                             kConnListener11, kConnListener10};
    auto record = [&](uint32_t code, const Parcel& data) {
        for (const auto& t : tokens) {
            data.setDataPosition(0);
            if (data.enforceInterface(t.c_str())) {
                sent.push_back({code, 0, t});
                return;
            }
        }
        sent.push_back({code, 0, "?"});
    };
    sp<TestServiceListener11> listener = new TestServiceListener11;
    sp<RecordingBinder> lb = new RecordingBinder(new V1_1::BnHwImsCmServiceListener(listener));
    lb->inspect = record;
    sp<V1_1::IImsCmServiceListener> lp = new V1_1::BpHwImsCmServiceListener(lb);
    ASSERT_TRUE(lp->onServiceReady(1, 2, V1_0::IMSCM_STATUS::IMSCM_STATUS_READY).isOk());
    ASSERT_TRUE(lp->onStatusChange(V1_0::IMSCM_STATUS::IMSCM_STATUS_READY).isOk());
    ASSERT_TRUE(lp->onConfigurationChange(sampleConfig10("p"), 3).isOk());
    ASSERT_TRUE(lp->onCommandStatus(4, IMSCM_STATUSCODE::IMSCM_SUCCESS).isOk());
    ASSERT_TRUE(lp->onConfigurationChange_1_1(sampleConfig11("p"), 5).isOk());
    ASSERT_TRUE(lp->onAcsConnectionStatusChange({}, 6).isOk());
    EXPECT_EQ(listener->calls.lines().size(), 6u);

    sp<TestConnection11> connection = new TestConnection11("c");
    sp<RecordingBinder> cb = new RecordingBinder(new V1_1::BnHwImsCMConnection(connection));
    cb->inspect = record;
    sp<V1_1::IImsCMConnection> cp = new V1_1::BpHwImsCMConnection(cb);
    sp<TestConnectionListener11> cl = new TestConnectionListener11;
    EXPECT_EQ(cp->addListener(cl), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(cp->removeListener(cl), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(cp->sendMessage({}, 1), IMSCM_STATUSCODE::IMSCM_INVALID_PARAM);
    EXPECT_EQ(cp->closeTransaction("c", 1), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    EXPECT_EQ(cp->closeAllTransactions(2), static_cast<IMSCM_STATUSCODE>(2));
    EXPECT_EQ(cp->setStatus("", 1), IMSCM_STATUSCODE::IMSCM_INVALID_PARAM);

    sp<RecordingBinder> clb = new RecordingBinder(new V1_1::BnHwImsCMConnectionListener(cl));
    clb->inspect = record;
    sp<V1_1::IImsCMConnectionListener> clp = new V1_1::BpHwImsCMConnectionListener(clb);
    ASSERT_TRUE(clp->onEventReceived({}).isOk());
    ASSERT_TRUE(clp->handleIncomingMessage({}).isOk());
    ASSERT_TRUE(clp->onCommandStatus(IMSCM_STATUSCODE::IMSCM_FAILURE, 7).isOk());
    EXPECT_EQ(cl->calls.lines(),
              (std::vector<std::string>{
                  "onEventReceived {.eEvent = IMSCM_CONNECTION_REGISTERED, .featureTag = \"c\"}",
                  "onEventReceived {.eEvent = IMSCM_CONNECTION_NOT_REGISTERED, .featureTag = \"\"}",
                  "handleIncomingMessage {.message = [0]{}, .recvdAddr = \"\"}",
                  "onCommandStatus IMSCM_FAILURE 7"}));

    std::vector<std::string> got;
    auto flagsOf = [](const RecordingBinder& b) { return b.flagsSeen; };
    std::vector<uint32_t> flags = flagsOf(*lb);
    for (uint32_t f : flagsOf(*cb))
        flags.push_back(f);
    for (uint32_t f : flagsOf(*clb))
        flags.push_back(f);
    ASSERT_EQ(flags.size(), sent.size());
    for (size_t k = 0; k < sent.size(); ++k)
        got.push_back(std::to_string(sent[k].code) + " " + std::to_string(flags[k]) + " " +
                      sent[k].token);
    const std::string l10 = kListener10, l11 = kListener11, c10 = kConnection10,
                      cl10 = kConnListener10;
    EXPECT_EQ(got, (std::vector<std::string>{
                       "1 1 " + l10, "2 1 " + l10, "3 1 " + l10, "4 1 " + l10, "5 1 " + l11,
                       "6 1 " + l11, "1 0 " + c10, "2 0 " + c10, "3 0 " + c10, "4 0 " + c10,
                       "5 0 " + c10, "6 0 " + c10, "1 1 " + cl10, "2 1 " + cl10, "3 1 " + cl10}));
}

// Whatever way a call fails (a failed transaction, an error status, a reply without its result),
// the caller is told when it waits for a reply, and the client trace is ended all the same,
// whichever library's routine made the call.
TEST(ImsCmProxies, FailedCallsEndTheirTraces) {
    using ::android::test::ScriptedBinder;
    for (const auto& bad : ::android::test::badReplies()) {
        sp<ScriptedBinder> binder = new ScriptedBinder(bad.script);
        sp<V1_1::IImsCmService> service = new V1_1::BpHwImsCmService(binder);
        sp<V1_1::IImsCmServiceListener> listener = new V1_1::BpHwImsCmServiceListener(binder);
        sp<V1_1::IImsCMConnection> connection = new V1_1::BpHwImsCMConnection(binder);
        sp<V1_1::IImsCMConnectionListener> connListener =
            new V1_1::BpHwImsCMConnectionListener(binder);
        ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
        struct Call {
            bool oneway;
            Status status;
        };
        const Call calls[] = {
            {false, service->InitializeService("x", nullptr, 1).getStatus()},
            {false, service->createConnection(1, nullptr, "u").getStatus()},
            {false, service->InitializeService_1_1("x", nullptr, 1).getStatus()},
            {false, service->triggerACSRequest(1, {}, 1).getStatus()},
            {true, listener->onConfigurationChange(sampleConfig10("d"), 1).getStatus()},
            {true, listener->onConfigurationChange_1_1(sampleConfig11("d"), 1).getStatus()},
            {true, listener->onAcsConnectionStatusChange({}, 1).getStatus()},
            {false, connection->sendMessage({}, 1).getStatus()},
            {true, connListener->handleIncomingMessage({}).getStatus()},
        };
        size_t k = 0;
        for (const auto& c : calls) {
            // A oneway call reads no reply, so only a failed transaction reaches its caller.
            bool told = !c.oneway || bad.what == "transaction failed";
            EXPECT_EQ(c.status.isOk(), !told) << bad.what << " " << k << " " << c.status.description();
            ++k;
        }
        EXPECT_EQ(binder->transactions, 9) << bad.what;
        EXPECT_EQ(traces.begins(),
                  (std::vector<std::string>{
                      "HIDL::IImsCmService::InitializeService::client",
                      "HIDL::IImsCmService::createConnection::client",
                      "HIDL::IImsCmService::InitializeService_1_1::client",
                      "HIDL::IImsCmService::triggerACSRequest::client",
                      "HIDL::IImsCmServiceListener::onConfigurationChange::client",
                      "HIDL::IImsCmServiceListener::onConfigurationChange_1_1::client",
                      "HIDL::IImsCmServiceListener::onAcsConnectionStatusChange::client",
                      "HIDL::IImsCMConnection::sendMessage::client",
                      "HIDL::IImsCMConnectionListener::handleIncomingMessage::client",
                  }))
            << bad.what;
        EXPECT_EQ(traces.endCount(), 9u) << bad.what;
    }
}

}  // namespace
}  // namespace imscmtest

namespace imscmtest {
namespace {

// A routine handed the stub of an object of another interface calls nothing: the 1.0 stand-in's
// routines and this library's own ones alike fail the call with BAD_TYPE.
TEST(ImsCmStubRoutines, WrongObjectIsAnErrorNotACall) {
    sp<TestServiceListener11> listener = new TestServiceListener11;
    sp<V1_1::BnHwImsCmServiceListener> listenerStub = new V1_1::BnHwImsCmServiceListener(listener);
    sp<TestService10> old = new TestService10;
    sp<V1_0::BnHwImsCmService> oldStub = new V1_0::BnHwImsCmService(old);
    Parcel closeService;
    closeService.writeInterfaceToken(kService10);
    closeService.writeUint64(1);
    Parcel acs;
    acs.writeInterfaceToken(kService11);
    acs.writeUint64(1);
    acs.writeUint32(0);
    acs.writeUint32(0);
    Parcel reply;
    bool replied = false;
    auto cb = [&](Parcel&) { replied = true; };
    EXPECT_EQ(V1_0::BnHwImsCmService::_hidl_closeService(listenerStub.get(), closeService, &reply,
                                                         cb),
              kBadType);
    EXPECT_EQ(V1_1::BnHwImsCmService::_hidl_triggerACSRequest(oldStub.get(), acs, &reply, cb),
              kBadType);
    EXPECT_FALSE(replied);
    EXPECT_TRUE(listener->calls.lines().empty());
    EXPECT_TRUE(old->calls.lines().empty());
}

}  // namespace
}  // namespace imscmtest
