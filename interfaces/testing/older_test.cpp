// The older generation of generated code: the points where it differs from the current one.
#include <androidtest/InterfaceChain.h>
#include <androidtest/ScriptedBinder.h>
#include <androidtest/ScriptedServiceManager.h>
#include <androidtest/ServiceManagerOverride.h>
#include <androidtest/TraceRecorder.h>
#include <gtest/gtest.h>
#include <vendor/orv/testing/older/1.0/BnHwOlder.h>
#include <vendor/orv/testing/older/1.0/BpHwOlder.h>
#include <vendor/orv/testing/older/1.0/BsOlder.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace oldertest {
namespace {

using ::android::OK;
using ::android::sp;
using ::android::status_t;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;
using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;
using ::vendor::orv::testing::older::V1_0::BnHwOlder;
using ::vendor::orv::testing::older::V1_0::BpHwOlder;
using ::vendor::orv::testing::older::V1_0::BsOlder;
using ::vendor::orv::testing::older::V1_0::IOlder;

// Exercises the older generated proxy, stub and passthrough wrapper against one hand-written
// implementation, in a single process. In the fixture a call runs from the proxy through a parcel
// into the stub and on to the implementation, whose counter and recorded values show what got
// through. Where a malformed request or a bad reply is needed, parcels are built by hand for the
// stub, or the proxy is put on a scripted binder. The implementation's mutex and condition
// variable let a test hold a oneway call open while others queue behind it, until release is
// called.
constexpr const char* kOlder = "vendor.orv.testing.older@1.0::IOlder";
constexpr const char* kBase = "android.hidl.base@1.0::IBase";

// Each override except tell adds one to calls before doing anything else, so a test can tell a
// refused request from one that arrived. A tell shows up in told instead.
struct TestOlder : public IOlder {
    Return<void> tell(int32_t x) override {
        std::unique_lock<std::mutex> lock(mutex);
        told.push_back(x);
        changed.notify_all();
        // Waiting gives up the mutex, so waitForTold and release can run meanwhile. With hold
        // false the predicate is true at once and nothing waits; with hold true the call still
        // ends after 20 seconds if nobody releases it.
        changed.wait_for(lock, std::chrono::seconds(20), [this] { return !hold; });
        return Void();
    }
    Return<void> ask(const hidl_string& s, ask_cb cb) override {
        ++calls;
        cb(std::string(s) + "?");
        return Void();
    }
    Return<int32_t> twice(int32_t x) override {
        ++calls;
        return 2 * x;
    }
    // A null peer is stored like any other and so clears the old one; the result says only whether
    // the new one is non-null.
    Return<bool> setPeer(const sp<IOlder>& p) override {
        ++calls;
        std::lock_guard<std::mutex> lock(mutex);
        peer = p;
        return p != nullptr;
    }
    Return<sp<IOlder>> getPeer() override {
        ++calls;
        std::lock_guard<std::mutex> lock(mutex);
        return peer;
    }
    Return<void> describePeer(describePeer_cb cb) override {
        ++calls;
        sp<IOlder> p;
        {
            std::lock_guard<std::mutex> lock(mutex);
            p = peer;
        }
        // The callback runs after the lock is dropped, so it may call back into this object
        // without deadlocking. The count includes this call.
        cb(p, calls);
        return Void();
    }
    Return<void> ping() override {
        ++calls;
        return Void();
    }
    Return<void> debug(const ::android::hardware::hidl_handle&,
                       const hidl_vec<hidl_string>&) override {
        ++calls;
        return Void();
    }
    // Returns true once at least n values have been told, counting those that came before the wait
    // began, and false after 20 seconds.
    bool waitForTold(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return told.size() >= n; });
    }
    void release() {
        // Changing hold under the mutex keeps a tell from checking the old value and then going to
        // sleep after the notification has passed.
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        changed.notify_all();
    }
    // Atomic because the methods raise it without taking the mutex.
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> told;
    // Set it before the first tell of a test; from then on it is guarded by the mutex, as are told
    // and peer.
    bool hold = false;
    sp<IOlder> peer;
};

// Chains proxy to stub to implementation directly, so each proxy call is still written to and read
// from parcels. Tests keep impl to look behind the stub, or to wrap it in a BsOlder.
class Older : public ::testing::Test {
  protected:
    void SetUp() override {
        impl = new TestOlder;
        stub = new BnHwOlder(impl);
        proxy = new BpHwOlder(stub);
    }
    sp<TestOlder> impl;
    sp<BnHwOlder> stub;
    sp<IOlder> proxy;
};

TEST_F(Older, DirectionFlagsAreNotExamined) {
    Parcel twice;
    twice.writeInterfaceToken(kOlder);
    twice.writeInt32(21);
    Parcel reply;
    // Code 3 is the two-way twice, sent here flagged as oneway; the call is still carried out.
    ASSERT_EQ(stub->onTransact(3, twice, &reply, IBinder::FLAG_ONEWAY, nullptr), OK);
    EXPECT_EQ(impl->calls, 1);
    Parcel tell;
    tell.writeInterfaceToken(kOlder);
    tell.writeInt32(5);
    Parcel tellReply;
    // The opposite mismatch: code 1 is the oneway tell, sent without the flag. It gets a reply
    // holding a status and nothing after it, hence the zero bytes left at the end.
    ASSERT_EQ(stub->transact(1, tell, &tellReply, 0, [](Parcel&) {}), OK);
    ASSERT_TRUE(impl->waitForTold(1));
    Status status;
    ASSERT_EQ(::android::hardware::readFromParcel(&status, tellReply), OK);
    EXPECT_TRUE(status.isOk());
    EXPECT_EQ(tellReply.dataAvail(), 0u);
}

TEST_F(Older, MethodsAndBaseMethodsOverTheWire) {
    EXPECT_EQ(proxy->twice(-4), -8);
    std::string answer;
    ASSERT_TRUE(proxy->ask("why", [&](const hidl_string& r) { answer = r; }).isOk());
    EXPECT_EQ(answer, "why?");
    std::vector<std::string> chain;
    ASSERT_TRUE(::android::test::interfaceChainOf(*proxy, &chain));
    EXPECT_EQ(chain, (std::vector<std::string>{kOlder, kBase}));
    std::string descriptor;
    ASSERT_TRUE(proxy->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; }).isOk());
    EXPECT_EQ(descriptor, kOlder);
    size_t hashes = 0;
    ASSERT_TRUE(proxy->getHashChain([&](const auto& h) { hashes = h.size(); }).isOk());
    // One hash for each interface in the chain, the older one and the base.
    EXPECT_EQ(hashes, 2u);
    DebugInfo info{};
    ASSERT_TRUE(proxy->getDebugInfo([&](const DebugInfo& i) { info = i; }).isOk());
    // TestOlder does not override getDebugInfo, so these values are not its own. As info starts
    // zeroed, the -1 also shows that the callback ran.
    EXPECT_EQ(info.pid, -1);
    EXPECT_EQ(info.ptr, 0u);
    int before = impl->calls;
    // The stub answers ping itself.
    EXPECT_TRUE(proxy->ping().isOk());
    EXPECT_EQ(impl->calls, before);
    EXPECT_TRUE(proxy->debug(nullptr, hidl_vec<hidl_string>{"-a", "-b"}).isOk());
    // Unlike ping, debug is passed on to the implementation, which counts it.
    EXPECT_EQ(impl->calls, before + 1);
    EXPECT_TRUE(proxy->setHALInstrumentation().isOk());
    EXPECT_TRUE(proxy->notifySyspropsChanged().isOk());
}

TEST_F(Older, EmptyCallbackGivesTheCodeWithoutAMessage) {
    sp<IOlder> wrapper = new BsOlder(impl);
    // Both routes are covered, the proxy and the passthrough wrapper, each with a method of the
    // interface and one of the base.
    for (auto ret : {proxy->ask("a", nullptr), proxy->interfaceChain(nullptr),
                     wrapper->ask("a", nullptr), wrapper->getDebugInfo(nullptr)}) {
        EXPECT_EQ(ret.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(ret.getStatus().exceptionMessage(), "");
    }
    // TestOlder::ask would have counted itself, so zero shows that both routes turn the empty
    // callback down before the implementation is reached.
    EXPECT_EQ(impl->calls, 0);
}

TEST_F(Older, BaseCodesWithoutATokenCheck) {
    // These codes succeed under a foreign interface token and leave the reply empty, without even
    // a status. The request after the loop shows the contrast: a token that does not match gives
    // BAD_TYPE.
    for (uint32_t code : {0x0f494e54u, 0x0f4c5444u, 0x0f555444u}) {
        Parcel data;
        data.writeInterfaceToken("some.other@1.0::IThing");
        Parcel reply;
        EXPECT_EQ(stub->onTransact(code, data, &reply, 0, nullptr), OK) << code;
        EXPECT_EQ(reply.dataSize(), 0u);
    }
    Parcel data;
    data.writeInterfaceToken(kOlder);  // ping wants the base token
    Parcel reply;
    EXPECT_EQ(stub->onTransact(0x0f504e47, data, &reply, 0, nullptr), ::android::BAD_TYPE);
}

TEST_F(Older, DebugOptionThatCannotBeReadStopsTheCall) {
    // The vector is laid out by hand as the reader expects it: its header, then the array of two
    // strings, then each string's characters. Every embedded buffer names its parent's handle and
    // the offset in the parent where its pointer sits, so the order of these writes matters.
    hidl_vec<hidl_string> options{"first", "second"};
    Parcel data;
    data.writeInterfaceToken(kBase);
    ASSERT_EQ(data.writeNativeHandleNoDup(nullptr), OK);
    size_t header = 0, elements = 0, chars = 0;
    ASSERT_EQ(data.writeBuffer(&options, sizeof options, &header), OK);
    ASSERT_EQ(
        data.writeEmbeddedBuffer(options.data(), 2 * sizeof(hidl_string), &elements, header, 0),
        OK);
    ASSERT_EQ(::android::hardware::writeEmbeddedToParcel(options[0], &data, elements, 0), OK);
    // The second string's characters are one byte short.
    ASSERT_EQ(data.writeEmbeddedBuffer(options[1].c_str(), options[1].size(), &chars, elements,
                                       sizeof(hidl_string)),
              OK);
    Parcel reply;
    // "second" needs seven bytes with its terminator and only six were sent. The first option is
    // well formed, so the failure must come from reading the elements, not the vector's header.
    EXPECT_NE(stub->transact(0x0f444247, data, &reply, 0, [](Parcel&) {}), OK);
    EXPECT_EQ(impl->calls, 0);
}

TEST_F(Older, TracesUnderBitThirteenOnly) {
    {
        ::android::test::TraceRecorder traces(uint64_t(1) << 11);
        // The inner scope destroys this recorder before the one for the other bit is made, so the
        // two do not overlap.
        EXPECT_EQ(proxy->twice(1), 2);
        EXPECT_TRUE(traces.begins().empty());
    }
    ::android::test::TraceRecorder traces(uint64_t(1) << 13);
    EXPECT_EQ(proxy->twice(1), 2);
    proxy->interfaceChain([](const hidl_vec<hidl_string>&) {});
    // The stub runs inside the proxy's call, so each server trace begins after its client trace.
    // Calls made under the first recorder do not appear.
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IOlder::twice::client",
                                   "HIDL::IOlder::twice::server",
                                   "HIDL::IOlder::interfaceChain::client",
                                   "HIDL::IOlder::interfaceChain::server",
                               }));
}

// An object whose descriptor no library registered a stub factory for: it cannot be sent.
struct UnsendableOlder : public TestOlder {
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb("vendor.orv.testing.older@1.0::IUnknown");
        return Void();
    }
};

// Whatever the reply, every call ends the client trace it began; a failed call hands no results
// to its callback.
TEST(OlderProxy, EveryPathEndsTheClientTrace) {
    using ::android::test::ScriptedBinder;
    const uint64_t olderTag = uint64_t(1) << 13;
    for (const auto& c : ::android::test::badReplies()) {
        sp<ScriptedBinder> binder = new ScriptedBinder(c.script);
        sp<IOlder> proxy = new BpHwOlder(binder);
        ::android::test::TraceRecorder traces(olderTag);
        int results = 0;
        // The six calls cover a callback result, a direct integer, a direct interface, a callback
        // with an interface, a base method and a oneway call. Each must begin and end one trace,
        // which gives the totals of six below.
        EXPECT_FALSE(proxy->ask("q", [&](const hidl_string&) { ++results; }).isOk()) << c.what;
        EXPECT_FALSE(proxy->twice(2).isOk()) << c.what;
        EXPECT_FALSE(proxy->getPeer().isOk()) << c.what;
        EXPECT_FALSE(proxy->describePeer([&](const sp<IOlder>&, int32_t) { ++results; }).isOk())
            << c.what;
        EXPECT_FALSE(proxy->interfaceChain([&](const hidl_vec<hidl_string>&) { ++results; })
                         .isOk())
            << c.what;
        // A oneway call reads no reply: only a failed transaction fails it.
        EXPECT_EQ(proxy->tell(1).isOk(), c.what != "transaction failed") << c.what;
        EXPECT_EQ(results, 0) << c.what;
        EXPECT_EQ(traces.begins().size(), 6u) << c.what;
        EXPECT_EQ(traces.endCount(), 6u) << c.what;
    }
    sp<ScriptedBinder> binder = new ScriptedBinder;
    sp<IOlder> proxy = new BpHwOlder(binder);
    ::android::test::TraceRecorder traces(olderTag);
    // The argument fails while the request is being written, so no transaction is made, yet the
    // trace has already begun and must be ended.
    EXPECT_FALSE(proxy->setPeer(new UnsendableOlder).isOk());
    EXPECT_EQ(binder->transactions, 0);
    EXPECT_EQ(traces.begins(), std::vector<std::string>{"HIDL::IOlder::setPeer::client"});
    EXPECT_EQ(traces.endCount(), 1u);
}

// The stub's result is the first read or write that failed, whichever way the results go.
TEST_F(Older, FirstFailingReadOrWriteIsTheResult) {
    Parcel empty;
    empty.writeInterfaceToken(kOlder);
    Parcel probe;
    int32_t unused = 0;
    // Reading from an empty parcel yields the status a missing argument gives, so the test need
    // not name a particular code.
    const status_t readError = probe.readInt32(&unused);
    ASSERT_NE(readError, OK);
    Parcel reply;
    EXPECT_EQ(stub->onTransact(3, empty, &reply, 0, nullptr), readError);  // twice, no argument
    EXPECT_EQ(impl->calls, 0);

    // The peer cannot be written into the reply, directly or through the callback. The reply
    // goes to the transport all the same; the routine's result tells of the failure.
    impl->setPeer(new UnsendableOlder);
    for (uint32_t code : {5u, 6u}) {  // getPeer, describePeer
        Parcel data, out;
        data.writeInterfaceToken(kOlder);
        int replies = 0;
        EXPECT_EQ(stub->onTransact(code, data, &out, 0, [&](Parcel&) { ++replies; }),
                  ::android::UNKNOWN_ERROR)
            << code;
        // The reply callback runs exactly once although the routine returns an error.
        EXPECT_EQ(replies, 1) << code;
    }
    // One for the direct setPeer above and one for each of the two requests.
    EXPECT_EQ(impl->calls, 3);
}

// Forwards to a real binder and keeps the binders each request carried.
struct RecordingBinder : public IBinder {
    explicit RecordingBinder(sp<IBinder> target) : target(target) {}
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                      TransactCallback callback) override {
        // Objects are noted before the request is forwarded. A null binder is kept as an entry
        // too, so a null argument can be told from none at all.
        for (size_t k = 0; k < data.objectCount(); ++k) {
            if (data.objectAt(k).kind == Parcel::ObjectKind::kBinder) {
                binders.push_back(data.objectAt(k).binder);
            }
        }
        return target->transact(code, data, reply, flags, callback);
    }
    status_t linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) override {
        return ::android::INVALID_OPERATION;
    }
    status_t unlinkToDeath(const ::android::wp<DeathRecipient>&, void*, uint32_t,
                           ::android::wp<DeathRecipient>*) override {
        return ::android::INVALID_OPERATION;
    }
    sp<IBinder> target;
    std::vector<sp<IBinder>> binders;
};

TEST_F(Older, EverySendOfALocalObjectMakesANewStub) {
    sp<RecordingBinder> recorder = new RecordingBinder(stub);
    sp<IOlder> recorded = new BpHwOlder(recorder);
    sp<IOlder> peer = new TestOlder;
    EXPECT_TRUE(recorded->setPeer(peer));
    EXPECT_TRUE(recorded->setPeer(peer));
    EXPECT_FALSE(recorded->setPeer(nullptr));
    ASSERT_EQ(recorder->binders.size(), 3u);
    EXPECT_NE(recorder->binders[0], nullptr);
    EXPECT_NE(recorder->binders[1], nullptr);
    // The recorder still holds the first stub, so the second cannot have been given its address;
    // different pointers do mean different stubs.
    EXPECT_NE(recorder->binders[0], recorder->binders[1]);
    EXPECT_EQ(recorder->binders[2], nullptr);
}

TEST_F(Older, FullQueueGivesTheCodeWithoutAMessage) {
    impl->hold = true;
    sp<IOlder> wrapper = new BsOlder(impl);
    ASSERT_TRUE(wrapper->tell(0).isOk());
    // Once value 0 is told, that call has left the queue and is blocked on hold, so the next 3000
    // calls fill the queue exactly. They must be queued before the 20-second limit in tell lets it
    // go on.
    ASSERT_TRUE(impl->waitForTold(1));
    for (int i = 1; i <= 3000; ++i)
        ASSERT_TRUE(wrapper->tell(i).isOk()) << i;
    auto full = wrapper->tell(-1);
    EXPECT_EQ(full.getStatus().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(full.getStatus().exceptionMessage(), "");
    impl->release();
    ASSERT_TRUE(impl->waitForTold(3001));
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Values 0 to 3000 make 3001 entries. The last being 3000 shows that the refused -1 never ran.
    EXPECT_EQ(impl->told.back(), 3000);
}

TEST_F(Older, GetStubAlwaysWrapsThePassthroughObject) {
    sp<::android::test::ScriptedServiceManager> hw = new ::android::test::ScriptedServiceManager;
    sp<::android::test::ScriptedServiceManager> pt = new ::android::test::ScriptedServiceManager;
    pt->onGet = [&](const std::string&, const std::string&) -> Return<sp<IBase>> {
        return sp<IBase>(impl);
    };
    ::android::test::ServiceManagerOverride managers(hw, pt);
    // The second argument asks for the passthrough object, so only pt is consulted, and what it
    // returns comes back inside a BsOlder.
    sp<IOlder> found = IOlder::getService("default", true);
    EXPECT_NE(dynamic_cast<BsOlder*>(found.get()), nullptr);
    EXPECT_EQ(hw->countCalls("get"), 0u);
}

}  // namespace
}  // namespace oldertest
