// The factory-test interface in one process: types, the interface class's defaults, proxy and
// stub over the runtime's in-process transport (a full serialise and deserialise both ways), the
// stub's checks of each request, and the passthrough wrapper.
#include <androidtest/InterfaceChain.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <vendor/orv/hardware/factory/1.0/BnHwFactory.h>
#include <vendor/orv/hardware/factory/1.0/BpHwFactory.h>
#include <vendor/orv/hardware/factory/1.0/BsFactory.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef HIDLTEST_OPENSSL
#include <openssl/sha.h>
#endif

#include "test/TestFactory.h"

namespace factorytest {
namespace {

using ::android::OK;
using ::android::sp;
using ::android::status_t;
using ::android::hardware::BHwBinder;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Status;
using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;
using ::vendor::orv::hardware::factory::V1_0::BnHwFactory;
using ::vendor::orv::hardware::factory::V1_0::BpHwFactory;
using ::vendor::orv::hardware::factory::V1_0::BsFactory;
using ::vendor::orv::hardware::factory::V1_0::toString;

// Spelled out so that the checks of the interface's own descriptor do not compare it with itself.
constexpr const char* kDescriptor = "vendor.orv.hardware.factory@1.0::IFactory";

// Forwards to a real binder and counts what is sent.
struct CountingBinder : public IBinder {
    // Keeps a strong reference, so the stub behind it lives as long as this binder.
    explicit CountingBinder(sp<IBinder> target) : target(target) {}
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                      TransactCallback callback) override {
        // Counted before forwarding, so a transaction the target refuses is counted too.
        ++transactions;
        return target->transact(code, data, reply, flags, callback);
    }
    // Death links are refused here, so a proxy over this binder can't be used to test them.
    status_t linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) override {
        return ::android::INVALID_OPERATION;
    }
    status_t unlinkToDeath(const ::android::wp<DeathRecipient>&, void*, uint32_t,
                           ::android::wp<DeathRecipient>*) override {
        return ::android::INVALID_OPERATION;
    }
    sp<IBinder> target;
    std::atomic<int> transactions{0};
};

TEST(FactoryTypes, EnumAndBitfieldText) {
    EXPECT_EQ(toString(IResultType::SUCCESS), "SUCCESS");
    EXPECT_EQ(toString(IResultType::FAILED), "FAILED");
    // A value with no enumerator prints as hexadecimal.
    EXPECT_EQ(toString(static_cast<IResultType>(7)), "0x7");
    struct Case {
        int32_t value;
        const char* text;
    };
    // SUCCESS has no bits, so it is named for any value. Bits that no enumerator covers follow in
    // hexadecimal: 5 gives SUCCESS, then the leftover 0x5, then the whole value in brackets. With
    // -1 FAILED covers all the bits and nothing is left over.
    const Case cases[] = {
        {-1, "FAILED | SUCCESS (0xffffffff)"},
        {0, "SUCCESS (0)"},
        {5, "SUCCESS | 0x5 (0x5)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString<IResultType>(c.value), c.text) << c.value;
    }
}

TEST(FactoryTypes, ResultTextAndEquality) {
    FactoryResult r;
    r.result = IResultType::FAILED;
    r.data = "x";
    EXPECT_EQ(toString(r), "{.result = FAILED, .data = \"x\"}");
    r.data = "";
    EXPECT_EQ(toString(r), "{.result = FAILED, .data = \"\"}");

    // Texts compare up to their first zero byte.
    FactoryResult a, b;
    a.result = b.result = IResultType::SUCCESS;
    // The explicit length of 4 keeps the zero byte and the letter after it in the string; built
    // from the literal alone, both texts would be plain "ab".
    a.data = hidl_string("ab\0c", 4);
    b.data = hidl_string("ab\0d", 4);
    EXPECT_TRUE(a == b);
    b.data = "ac";
    EXPECT_TRUE(a != b);
    // Makes the texts equal again up to the first zero byte, so the inequality below comes from
    // the result field alone.
    b.data = "ab";
    b.result = IResultType::FAILED;
    EXPECT_TRUE(a != b);
}

// What an implementation object answers with no proxy or stub involved: its chain, descriptor,
// hashes and debug information, and its refusal of death links.
TEST(FactoryInterface, LocalDefaults) {
    sp<TestFactory> impl = new TestFactory;
    EXPECT_FALSE(impl->isRemote());
    std::vector<std::string> chain;
    EXPECT_TRUE(::android::test::interfaceChainOf(*impl, &chain));
    EXPECT_EQ(chain, (std::vector<std::string>{kDescriptor, "android.hidl.base@1.0::IBase"}));
    std::string descriptor;
    impl->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; });
    EXPECT_EQ(descriptor, kDescriptor);
    size_t hashes = 0;
    bool baseHashLast = false;
    impl->getHashChain([&](const hidl_vec<hidl_array<uint8_t, 32>>& h) {
        hashes = h.size();
        // The size is tested first, so h[1] is not read from a shorter chain. The base interface's
        // hash must come last and differ from the first.
        baseHashLast = hashes == 2 &&
                       hidl_array<uint8_t, 32>(::android::hidl::base::V1_0::kIBaseHash) == h[1] &&
                       h[0] != h[1];
    });
    EXPECT_EQ(hashes, 2u);
    EXPECT_TRUE(baseHashLast);
    DebugInfo info{};
    impl->getDebugInfo([&](const DebugInfo& i) { info = i; });
    EXPECT_EQ(info.pid, -1);
    EXPECT_EQ(info.ptr, 0u);
    // The architecture follows the pointer size of the process: 8 bytes means 64-bit.
    EXPECT_EQ(info.arch, sizeof(void*) == 8 ? DebugInfo::Architecture::IS_64BIT
                                            : DebugInfo::Architecture::IS_32BIT);
    EXPECT_FALSE(impl->linkToDeath(nullptr, 0));
    EXPECT_FALSE(impl->unlinkToDeath(nullptr));
    EXPECT_EQ(toString(sp<IFactory>(impl)),
              std::string("[class or subclass of ") + kDescriptor + "]@local");
}

#ifdef HIDLTEST_OPENSSL
// The first link of the hash chain is the digest of the interface's definition file.
TEST(FactoryInterface, HashChainStartsWithTheDigestOfTheDefinition) {
    // Read in binary mode, because the digest covers the exact bytes of the file.
    std::ifstream in(FACTORY_TEST_HAL, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string hal = text.str();
    // An unreadable file would give an empty text; stopping here reports that, rather than a
    // digest mismatch.
    ASSERT_FALSE(hal.empty());
    hidl_array<uint8_t, 32> want;
    // A SHA-256 digest is 32 bytes long, which is exactly the size of the array.
    SHA256(reinterpret_cast<const unsigned char*>(hal.data()), hal.size(), want.data());
    sp<TestFactory> impl = new TestFactory;
    bool matched = false;
    impl->getHashChain([&](const hidl_vec<hidl_array<uint8_t, 32>>& h) {
        matched = h.size() == 2 && h[0] == want;
    });
    EXPECT_TRUE(matched);
}
#endif

TEST(FactoryInterface, CastFromBaseChecksTheChain) {
    sp<TestFactory> impl = new TestFactory;
    sp<IBase> base = impl;
    sp<IFactory> cast = IFactory::castFrom(base);
    // For a local object the cast gives back the same object, not a wrapper around it.
    EXPECT_EQ(cast.get(), impl.get());
    // castFrom returns a Return, so the cast takes the pointer out before comparing. A null base
    // gives a null result and not an error.
    EXPECT_EQ(static_cast<sp<IFactory>>(IFactory::castFrom(sp<IBase>(nullptr))), nullptr);
    // An object of another interface is not an IFactory.
    sp<IBase> other = new IBase;
    EXPECT_EQ(static_cast<sp<IFactory>>(IFactory::castFrom(other)), nullptr);
}

// A proxy over the stub of a local implementation, through the runtime's in-process transport.
class FactoryCall : public ::testing::Test {
  protected:
    // Builds the path a call takes: proxy, counting binder, stub, implementation. Tests can look
    // at either end of it, and at the number of transactions in between.
    void SetUp() override {
        impl = new TestFactory;
        binder = new CountingBinder(new BnHwFactory(impl));
        proxy = new BpHwFactory(binder);
    }
    sp<TestFactory> impl;
    sp<CountingBinder> binder;
    sp<IFactory> proxy;
};

TEST_F(FactoryCall, EveryMethodCarriesItsArgumentsAndResults) {
    EXPECT_TRUE(proxy->isRemote());
    FactoryResult got;
    int called = 0;
    ASSERT_TRUE(proxy
                    ->runApp("diag", "--fast", true,
                             [&](const FactoryResult& r) {
                                 got = r;
                                 ++called;
                             })
                    .isOk());
    EXPECT_EQ(called, 1);
    EXPECT_EQ(got.result, IResultType::SUCCESS);
    EXPECT_EQ(std::string(got.data), "diag|--fast");
    // Two empty strings leave just the separator, which shows that empty arguments survive the
    // trip.
    ASSERT_TRUE(proxy->runApp("", "", false, [&](const FactoryResult& r) { got = r; }).isOk());
    EXPECT_EQ(got.result, IResultType::FAILED);
    EXPECT_EQ(std::string(got.data), "|");
    ASSERT_TRUE(proxy->getSmbStatus([&](const FactoryResult& r) { got = r; }).isOk());
    EXPECT_EQ(toString(got), "{.result = FAILED, .data = \"smb:charging\"}");
    EXPECT_TRUE(proxy->enterShipMode());
    EXPECT_TRUE(proxy->chargerEnable(true));
    EXPECT_FALSE(proxy->chargerEnable(false));
    EXPECT_FALSE(proxy->wifiEnable(true));
    EXPECT_TRUE(proxy->wifiEnable(false));
    // Two runApp calls, one getSmbStatus, one enterShipMode, two chargerEnable and two wifiEnable
    // make eight.
    EXPECT_EQ(impl->calls, 8);
}

TEST_F(FactoryCall, BaseMethodsGoThroughTheBaseCodes) {
    std::vector<std::string> chain;
    ASSERT_TRUE(::android::test::interfaceChainOf(*proxy, &chain));
    EXPECT_EQ(chain, (std::vector<std::string>{kDescriptor, "android.hidl.base@1.0::IBase"}));
    DebugInfo info{};
    ASSERT_TRUE(proxy->getDebugInfo([&](const DebugInfo& i) { info = i; }).isOk());
    EXPECT_EQ(info.pid, -1);
    EXPECT_EQ(info.ptr, 0u);
    EXPECT_TRUE(proxy->ping().isOk());
}

TEST_F(FactoryCall, EmptyCallbackSendsNothing) {
    // Both calls are made while the list is built; the loop then examines their results.
    for (auto ret : {proxy->runApp("a", "b", true, nullptr), proxy->getSmbStatus(nullptr)}) {
        EXPECT_EQ(ret.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(ret.getStatus().exceptionMessage(), "Null synchronous callback passed.");
    }
    // The proxy refuses before it sends, so neither the binder nor the implementation sees the
    // call.
    EXPECT_EQ(binder->transactions, 0);
    EXPECT_EQ(impl->calls, 0);
}

TEST_F(FactoryCall, ClientAndServerTraceNames) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    EXPECT_TRUE(proxy->chargerEnable(true));
    ASSERT_TRUE(proxy->runApp("a", "b", true, [](const FactoryResult&) {}).isOk());
    // The transport is in-process, so the server section begins inside the client section and the
    // order is fixed. Two calls with two sections each give the four ends checked below.
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IFactory::chargerEnable::client",
                                   "HIDL::IFactory::chargerEnable::server",
                                   "HIDL::IFactory::runApp::client",
                                   "HIDL::IFactory::runApp::server",
                               }));
    EXPECT_EQ(traces.endCount(), 4u);
}

// Enables a neighbouring tag bit instead, so tracing is on but not for HAL sections.
TEST_F(FactoryCall, NoTracesWhenTheHalTagIsOff) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL << 1);
    EXPECT_TRUE(proxy->enterShipMode());
    EXPECT_TRUE(traces.begins().empty());
}

// Requests written by hand, sent to the stub as the transport would deliver them.
class FactoryStub : public ::testing::Test {
  protected:
    void SetUp() override {
        impl = new TestFactory;
        stub = new BnHwFactory(impl);
    }
    // Clears the reply and the flag first, so that a test sending several requests never reads the
    // answer to an earlier one. The flag becomes true when the stub runs the reply callback.
    status_t send(uint32_t code, const Parcel& data, uint32_t flags = 0) {
        reply.freeData();
        replied = false;
        return stub->transact(code, data, &reply, flags, [this](Parcel&) { replied = true; });
    }
    sp<TestFactory> impl;
    sp<BnHwFactory> stub;
    Parcel reply;
    bool replied = false;
};

TEST_F(FactoryStub, WrongDirectionIsRefusedBeforeTheImplementation) {
    struct Case {
        uint32_t code;
        uint32_t flags;
    };
    // The first three are two-way calls sent as oneway, the last two oneway calls sent as two-way.
    const Case cases[] = {
        {3, IBinder::FLAG_ONEWAY},           // enterShipMode
        {4, IBinder::FLAG_ONEWAY},           // chargerEnable
        {0x0f43484e, IBinder::FLAG_ONEWAY},  // interfaceChain
        {0x0f494e54, 0},                     // setHALInstrumentation
        {0x0f535953, 0},                     // notifySyspropsChanged
    };
    for (const auto& c : cases) {
        Parcel data;
        // The token and a bool are valid for chargerEnable, so there the direction is the one
        // thing wrong with the request.
        data.writeInterfaceToken(kDescriptor);
        data.writeBool(true);
        // Called directly: the transport drops the result of a oneway call.
        EXPECT_EQ(stub->onTransact(c.code, data, &reply, c.flags, nullptr),
                  static_cast<status_t>(0x80000000))
            << c.code;
        EXPECT_EQ(reply.dataSize(), 0u);
    }
    EXPECT_EQ(impl->calls, 0);
}

TEST_F(FactoryStub, WrongTokenIsRefusedBeforeAnyArgumentIsRead) {
    Parcel data;
    data.writeInterfaceToken("vendor.orv.hardware.factory@1.0::IOther");
    // The argument is present, so the failure can't be put down to a missing bool.
    data.writeBool(true);
    EXPECT_EQ(send(4, data), static_cast<status_t>(0x80000001));
    EXPECT_EQ(impl->calls, 0);
}

TEST_F(FactoryStub, MissingArgumentsAreAReadFailure) {
    Parcel data;
    data.writeInterfaceToken(kDescriptor);  // chargerEnable without its bool
    // The test requires an error but not a particular one, since the code comes from the parcel's
    // reader.
    EXPECT_NE(send(4, data), OK);
    Parcel strings;
    strings.writeInterfaceToken(kDescriptor);
    // An integer stands where a buffer object belongs, so the parcel is not empty but has the
    // wrong kind of content.
    strings.writeInt32(1);  // runApp wants a string buffer here
    EXPECT_NE(send(1, strings), OK);
    EXPECT_EQ(impl->calls, 0);
}

TEST_F(FactoryStub, ScalarResultFollowsTheStatus) {
    Parcel data;
    data.writeInterfaceToken(kDescriptor);
    data.writeBool(true);
    // The reply holds the status first and then the value, and must be read back in that order.
    ASSERT_EQ(send(5, data), OK);  // wifiEnable(true) gives false
    EXPECT_TRUE(replied);
    Status status;
    ASSERT_EQ(::android::hardware::readFromParcel(&status, reply), OK);
    EXPECT_TRUE(status.isOk());
    // Starts as true, so the false expected below must have been read from the reply.
    bool result = true;
    ASSERT_EQ(reply.readBool(&result), OK);
    EXPECT_FALSE(result);
}

// These two codes succeed with an empty reply: not even a status is written, unlike for wifiEnable
// above.
TEST_F(FactoryStub, LinkCodesAnswerWithNothing) {
    for (uint32_t code : {0x0f4c5444u, 0x0f555444u}) {
        Parcel data;
        data.writeInterfaceToken("android.hidl.base@1.0::IBase");
        EXPECT_EQ(send(code, data), OK);
        EXPECT_EQ(reply.dataSize(), 0u) << code;
    }
}

TEST_F(FactoryStub, UnknownCodeGoesToTheBase) {
    Parcel data;
    data.writeInterfaceToken(kDescriptor);
    // Code 6 is the first after the interface's own 1 to 5. Neither it nor the larger code belongs
    // to the base interface either, so both end as unknown transactions.
    EXPECT_EQ(send(6, data), ::android::UNKNOWN_TRANSACTION);
    EXPECT_EQ(send(0x00ffffff, data), ::android::UNKNOWN_TRANSACTION);
}

TEST_F(FactoryStub, DebugInfoOfANonDebuggableBuild) {
    Parcel data;
    // Base methods are sent with the base interface's token, not with that of IFactory.
    data.writeInterfaceToken("android.hidl.base@1.0::IBase");
    ASSERT_EQ(send(0x0f524546, data), OK);
    Status status;
    ASSERT_EQ(::android::hardware::readFromParcel(&status, reply), OK);
    size_t handle = 0;
    const void* buffer = nullptr;
    // The pointer refers to memory of the reply parcel, so info is valid just until the reply is
    // freed or reused by another send.
    ASSERT_EQ(reply.readBuffer(sizeof(DebugInfo), &handle, &buffer), OK);
    const auto* info = static_cast<const DebugInfo*>(buffer);
    EXPECT_EQ(info->pid, -1);
    EXPECT_EQ(info->ptr, 0u);
}

using FactoryStubDeathTest = FactoryStub;

// EXPECT_DEATH runs its statement in a child process, so the abort ends the child and the fixture
// here stays usable for the next case.
TEST_F(FactoryStubDeathTest, ResultCallbackMustRunExactlyOnce) {
    // The fast style forks without starting the program again, so the child already has the
    // parcels and callback mode set up here.
    GTEST_FLAG_SET(death_test_style, "fast");
    Parcel runApp;
    runApp.writeInterfaceToken(kDescriptor);
    hidl_string a("a"), b("b");
    size_t h = 0;
    // A string argument is written in two steps: the hidl_string object as a buffer, then its
    // characters as a buffer embedded in it. The handle h names the parent and the 0 is the offset
    // inside it, so h must be the handle just returned.
    runApp.writeBuffer(&a, sizeof a, &h);
    ::android::hardware::writeEmbeddedToParcel(a, &runApp, h, 0);
    runApp.writeBuffer(&b, sizeof b, &h);
    ::android::hardware::writeEmbeddedToParcel(b, &runApp, h, 0);
    runApp.writeBool(true);
    Parcel smb;
    smb.writeInterfaceToken(kDescriptor);

    impl->callback = TestFactory::Callback::Twice;
    EXPECT_DEATH(send(1, runApp),
                 "runApp: _hidl_cb called a second time, but must be called once\\.");
    EXPECT_DEATH(send(2, smb),
                 "getSmbStatus: _hidl_cb called a second time, but must be called once\\.");
    impl->callback = TestFactory::Callback::Never;
    EXPECT_DEATH(send(1, runApp), "runApp: _hidl_cb not called, but must be called once\\.");
    EXPECT_DEATH(send(2, smb), "getSmbStatus: _hidl_cb not called, but must be called once\\.");
    // The same request succeeds with a single callback, which shows that the deaths above came
    // from the callback count and not from a malformed parcel.
    impl->callback = TestFactory::Callback::Once;
    EXPECT_EQ(send(1, runApp), OK);
}

// The wrapper calls the implementation directly, so isRemote is false and a call gives one
// passthrough section instead of a client and a server one.
TEST(FactoryPassthrough, ForwardsWithItsOwnTraces) {
    sp<TestFactory> impl = new TestFactory;
    sp<IFactory> wrapper = new BsFactory(impl);
    EXPECT_FALSE(wrapper->isRemote());
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    FactoryResult got;
    ASSERT_TRUE(wrapper->runApp("n", "c", true, [&](const FactoryResult& r) { got = r; }).isOk());
    EXPECT_EQ(std::string(got.data), "n|c");
    EXPECT_FALSE(wrapper->chargerEnable(false));
    std::vector<std::string> chain;
    wrapper->interfaceChain([&](const hidl_vec<hidl_string>& c) {
        for (const auto& s : c)
            chain.push_back(s);
    });
    EXPECT_EQ(chain.size(), 2u);
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IFactory::runApp::passthrough",
                                   "HIDL::IFactory::chargerEnable::passthrough",
                                   "HIDL::IFactory::interfaceChain::passthrough",
                               }));
    EXPECT_EQ(traces.endCount(), 3u);

    auto empty = wrapper->getSmbStatus(nullptr);
    EXPECT_EQ(empty.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(empty.getStatus().exceptionMessage(), "Null synchronous callback passed.");
    // Just runApp and chargerEnable count: the call with the null callback was stopped in the
    // wrapper and never reached the implementation.
    EXPECT_EQ(impl->calls, 2);

    // The wrapper answers this call successfully itself and does not pass it on.
    EXPECT_TRUE(wrapper->setHALInstrumentation().isOk());
    EXPECT_EQ(impl->instrumentations, 0);
}

TEST(FactoryPassthrough, OnewayQueueHoldsThreeThousandWaitingCalls) {
    sp<TestFactory> impl = new TestFactory;
    // Set before the first call, so that the worker is held as soon as it enters the
    // implementation.
    impl->hold = true;
    sp<IFactory> wrapper = new BsFactory(impl);
    // The first call returns before the implementation runs it, and then blocks the worker.
    ASSERT_TRUE(wrapper->notifySyspropsChanged().isOk());
    // Waits until the worker has taken the first call off the queue. Otherwise that call could
    // still occupy one of the 3000 places, and the last call of the loop would be refused.
    ASSERT_TRUE(impl->waitForSysprops(1));
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(wrapper->notifySyspropsChanged().isOk()) << i;
    }
    // One call is running and 3000 are waiting, so this one finds the queue full and fails at once
    // without blocking.
    auto full = wrapper->notifySyspropsChanged();
    EXPECT_EQ(full.getStatus().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(full.getStatus().exceptionMessage(),
              "Passthrough oneway function queue exceeds maximum size.");
    impl->release();
    // The held call and the 3000 queued ones make 3001.
    ASSERT_TRUE(impl->waitForSysprops(3001));
    // Tasks run in order: a later call runs next, so the refused one never ran in between.
    ASSERT_TRUE(wrapper->notifySyspropsChanged().isOk());
    ASSERT_TRUE(impl->waitForSysprops(3002));
    // The worker updates the counter on its own thread, so it is read under the mutex.
    std::lock_guard<std::mutex> lock(impl->mutex);
    EXPECT_EQ(impl->syspropsRuns, 3002);
}

}  // namespace
}  // namespace factorytest
