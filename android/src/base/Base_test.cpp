// The base interface through its stub and proxy in one process (every call still crosses a full
// serialisation), and the registries, casts and passthrough wrapping.

#include <fcntl.h>
#include <unistd.h>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <android/hidl/base/1.0/BpHwBase.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/LogRecorder.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/properties.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/Static.h>
#include <hwbinder/ProcessState.h>
#include <utils/misc.h>

namespace android {
namespace hardware {
namespace {

using ::android::hidl::base::V1_0::BnHwBase;
using ::android::hidl::base::V1_0::BpHwBase;
using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;
namespace base = ::android::hidl::base::V1_0;

// Implementation that counts the calls reaching it, so a test can tell a call the stub forwards
// from one the stub answers itself; pings, for instance, is expected to stay 0.
struct CountingImpl : public IBase {
    Return<void> ping() override {
        ++pings;
        return Void();
    }
    Return<void> debug(const hidl_handle&, const hidl_vec<hidl_string>& options) override {
        for (const auto& o : options)
            seenOptions.push_back(o);
        return Void();
    }
    Return<void> notifySyspropsChanged() override {
        ++syspropCalls;
        return Void();
    }
    int pings = 0;
    int syspropCalls = 0;
    std::vector<std::string> seenOptions;
};

// A second interface, for casts: its chain holds its own descriptor first.
struct IOther : virtual public IBase {
    static constexpr const char* kDescriptor = "vendor.test@1.0::IOther";
    Return<void> interfaceChain(interfaceChain_cb cb) override {
        cb({kDescriptor, IBase::descriptor});
        return Void();
    }
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb(kDescriptor);
        return Void();
    }
};
struct OtherImpl : public IOther {};
struct BpHwOther : public BpInterface<IOther> {
    explicit BpHwOther(const sp<IBinder>& b) : BpInterface<IOther>(b) {}
    bool isRemote() const override { return true; }
    Return<void> interfaceChain(interfaceChain_cb cb) override {
        // Borrows the base proxy's static request with this object as the source of the binder;
        // the instrumentor argument is unused there, so null will do.
        return BpHwBase::_hidl_interfaceChain(this, nullptr, cb);
    }
};

// Wires proxy, stub and implementation together in one process: a call on proxy is serialised,
// handed to stub, and forwarded to impl where the stub does not answer itself. A fresh set is
// built for each test.
class BaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        impl = new CountingImpl();
        stub = new BnHwBase(impl);
        proxy = new BpHwBase(stub);
    }
    sp<CountingImpl> impl;
    sp<BnHwBase> stub;
    sp<BpHwBase> proxy;
};

TEST_F(BaseTest, ProxyAndStubServeTheBaseMethods) {
    std::vector<std::string> chain;
    ASSERT_TRUE(::android::test::interfaceChainOf(*proxy, &chain));
    EXPECT_EQ(chain, std::vector<std::string>{IBase::descriptor});
    std::string descriptor;
    // Copies the text into a std::string inside the callback, since the argument points into the
    // reply parcel, which is gone when the call returns.
    ASSERT_TRUE(proxy->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; }).isOk());
    EXPECT_EQ(descriptor, IBase::descriptor);
    EXPECT_TRUE(proxy->debug(hidl_handle(), {"a", "bc"}).isOk());
    EXPECT_EQ(impl->seenOptions, (std::vector<std::string>{"a", "bc"}));
    EXPECT_TRUE(proxy->notifySyspropsChanged().isOk());
    EXPECT_EQ(impl->syspropCalls, 1);
}

TEST_F(BaseTest, InProcessCallPassesADuplicatedDescriptor) {
    // Records the descriptor number it was handed and writes one byte through it, which lets the
    // test check both the number and the pipe behind it.
    struct FdImpl : public IBase {
        Return<void> debug(const hidl_handle& h, const hidl_vec<hidl_string>&) override {
            seenFd = h->data[0];
            ssize_t n = write(h->data[0], "d", 1);
            (void)n;
            return Void();
        }
        int seenFd = -1;
    };
    sp<FdImpl> fdImpl = new FdImpl();
    sp<BpHwBase> p = new BpHwBase(new BnHwBase(fdImpl));
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    native_handle_t* nh = native_handle_create(1, 0);
    nh->data[0] = fds[1];
    hidl_handle handle;
    // The handle takes ownership of nh and closes fds[1] when it goes out of scope, which is why
    // the test closes just fds[0] by hand.
    handle.setTo(nh, true);
    ASSERT_TRUE(p->debug(handle, {}).isOk());
    // Two descriptors open at the same time have different numbers, so this shows a duplicate and
    // not the caller's own.
    EXPECT_NE(fdImpl->seenFd, fds[1]);
    // The stub's copy is closed with the request.
    EXPECT_EQ(fcntl(fdImpl->seenFd, F_GETFD), -1);
    char c = 0;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'd');
    close(fds[0]);
}

TEST_F(BaseTest, PingIsAnsweredByTheStub) {
    EXPECT_TRUE(proxy->ping().isOk());
    // The count stays 0 because BnHwBase::_hidl_ping calls the stub's own ping and not the
    // implementation's.
    EXPECT_EQ(impl->pings, 0);
}

TEST_F(BaseTest, DebugInfoDependsOnDebuggable) {
    DebugInfo info{};
    ASSERT_TRUE(proxy->getDebugInfo([&](const DebugInfo& i) { info = i; }).isOk());
    EXPECT_EQ(info.pid, -1);
    EXPECT_EQ(info.ptr, 0u);
    EXPECT_EQ(info.arch, base::kBuildArchitecture);
    // The property is consulted per request, so the same stub changes its answer without being
    // rebuilt.
    property_set("ro.debuggable", "1");
    ASSERT_TRUE(proxy->getDebugInfo([&](const DebugInfo& i) { info = i; }).isOk());
    property_set("ro.debuggable", "0");
    EXPECT_EQ(info.pid, getpid());
    // ptr is the address of the stub, not of impl, because the stub answers this request with its
    // own this pointer.
    EXPECT_EQ(info.ptr, reinterpret_cast<uint64_t>(static_cast<BnHwBase*>(stub.get())));
    // A local implementation reports no process.
    impl->getDebugInfo([&](const DebugInfo& i) { info = i; });
    EXPECT_EQ(info.pid, -1);
}

TEST_F(BaseTest, EmptyCallbackSendsNothing) {
    test::TraceRecorder traces(ATRACE_TAG_HAL);
    // The proxy tests the callback before it begins a trace section or a transaction, hence no
    // events below.
    auto ret = proxy->interfaceChain(nullptr);
    EXPECT_EQ(ret.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(ret.getStatus().exceptionMessage(), "Null synchronous callback passed.");
    EXPECT_TRUE(traces.events().empty());
}

TEST_F(BaseTest, TracesClientAndServerUnderTheHalTag) {
    {
        test::TraceRecorder off(ATRACE_TAG_CAMERA);
        proxy->ping();
        EXPECT_TRUE(off.events().empty());
    }
    test::TraceRecorder traces(ATRACE_TAG_HAL);
    proxy->ping();
    // In one process the server part runs nested inside the client's transaction, so its begin
    // comes second and two ends follow.
    EXPECT_EQ(traces.begins(),
              (std::vector<std::string>{"HIDL::IBase::ping::client", "HIDL::IBase::ping::server"}));
    EXPECT_EQ(traces.endCount(), 2u);
}

// Raw requests to the stub: direction flag, token and unknown codes. Straight to onTransact, since
// a oneway caller never sees the stub's answer.
status_t send(const sp<BnHwBase>& b, uint32_t code, uint32_t flags, const char* token,
              Parcel* reply) {
    Parcel data;
    if (token)
        data.writeInterfaceToken(token);
    // Rewinds so that the stub starts reading at the token; writing leaves the position at the
    // end.
    data.setDataPosition(0);
    return b->onTransact(code, data, reply, flags);
}

TEST_F(BaseTest, StubChecksDirectionTokenAndCode) {
    // A flags value of 1 marks a request as oneway. The first four rows send a code in the wrong
    // direction with a valid token, and the next two have a wrong or missing token. Then come the
    // death codes, which are accepted without a token check, and last a code the base interface
    // does not know.
    struct Case {
        uint32_t code;
        uint32_t flags;
        const char* token;
        status_t expected;
    } cases[] = {
        {base::kPingCode, 1, IBase::descriptor, UNKNOWN_ERROR},
        {base::kInterfaceChainCode, 1, IBase::descriptor, UNKNOWN_ERROR},
        {base::kNotifySyspropsChangedCode, 0, IBase::descriptor, UNKNOWN_ERROR},
        {base::kSetHALInstrumentationCode, 0, IBase::descriptor, UNKNOWN_ERROR},
        {base::kPingCode, 0, "vendor.test@1.0::IOther", BAD_TYPE},
        {base::kInterfaceChainCode, 0, nullptr, BAD_TYPE},
        {base::kLinkToDeathCode, 0, nullptr, OK},
        {base::kUnlinkToDeathCode, 0, "anything", OK},
        {0x12345, 0, IBase::descriptor, UNKNOWN_TRANSACTION},
    };
    for (const auto& c : cases) {
        Parcel reply;
        EXPECT_EQ(send(stub, c.code, c.flags, c.token, &reply), c.expected)
            << std::hex << c.code << " flags " << c.flags;
        // The death codes are acknowledged with an empty reply, without even a Status.
        if (c.code == base::kLinkToDeathCode || c.code == base::kUnlinkToDeathCode) {
            EXPECT_EQ(reply.dataSize(), 0u);
        }
    }
    // Its row was refused for lacking the oneway flag, so the request did not get to the
    // implementation.
    EXPECT_EQ(impl->syspropCalls, 0);
}

TEST_F(BaseTest, SetHalInstrumentationRereadsTheSwitch) {
    EXPECT_FALSE(stub->isInstrumentationEnabled());
    property_set("hal.instrumentation.enable", "true");
    Parcel reply;
    // The new value takes effect through this oneway request; the stub checks no token for it, so
    // null is passed.
    EXPECT_EQ(send(stub, base::kSetHALInstrumentationCode, 1, nullptr, &reply), OK);
    // Turning the property off again does not reach the stub, which keeps the value read at the
    // request. It also leaves the property off for later tests.
    property_set("hal.instrumentation.enable", "false");
    EXPECT_TRUE(stub->isInstrumentationEnabled());
}

TEST(BaseDeathTest, ResultCallbackMustBeCalledOnce) {
    // Calls back twice. The second call aborts the process, so it is run inside EXPECT_DEATH,
    // whose statement executes in a child process.
    struct Twice : public IBase {
        Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
            cb("x");
            cb("y");
            return Void();
        }
    };
    struct Never : public IBase {
        Return<void> interfaceDescriptor(interfaceDescriptor_cb) override { return Void(); }
    };
    EXPECT_DEATH(
        {
            sp<BpHwBase> p = new BpHwBase(new BnHwBase(new Twice()));
            p->interfaceDescriptor([](const hidl_string&) {});
        },
        "interfaceDescriptor: _hidl_cb called a second time, but must be called once.");
    EXPECT_DEATH(
        {
            sp<BpHwBase> p = new BpHwBase(new BnHwBase(new Never()));
            p->interfaceDescriptor([](const hidl_string&) {});
        },
        "interfaceDescriptor: _hidl_cb not called, but must be called once.");
}

TEST(BaseInterfaceTest, LocalDefaults) {
    sp<IBase> local = new CountingImpl();
    EXPECT_FALSE(local->isRemote());
    EXPECT_EQ(hidl::base::V1_0::toString(local),
              "[class or subclass of android.hidl.base@1.0::IBase]@local");
    // withDefault(true) would give true for a failed Return, so the false shows that the call
    // itself succeeded and the local object declined the link.
    EXPECT_FALSE(local->linkToDeath(nullptr, 0).withDefault(true));
    // Static, so the captureless lambda can reach it and it stays valid while the callback remains
    // registered.
    static int reported = 0;
    add_sysprop_change_callback([] { ++reported; }, 0);
    // CountingImpl overrides it; the default reports the change.
    struct Plain : public IBase {};
    sp<IBase> plain = new Plain();
    plain->notifySyspropsChanged();
    EXPECT_EQ(reported, 1);
}

TEST(BinderConversionTest, ToBinderReusesTheLiveStub) {
    sp<IBase> impl = new CountingImpl();
    // Holding a keeps the stub alive; the second conversion finds it and returns the same binder
    // instead of building another.
    sp<IBinder> a = toBinder<IBase>(impl);
    sp<IBinder> b = toBinder<IBase>(impl);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(toBinder<IBase>(sp<IBase>(nullptr)), nullptr);
    // A proxy gives its remote binder.
    sp<IBase> proxy = new BpHwBase(a);
    EXPECT_EQ(toBinder<IBase>(proxy), a);
    // An object of a descriptor without a factory has none.
    sp<IBase> other = new OtherImpl();
    EXPECT_EQ(toBinder<IBase>(other), nullptr);
}

TEST(BinderConversionTest, FromBinderHandsOutLocalObjectsOnlyOfTheExpectedInterface) {
    sp<IBase> plain = new CountingImpl();
    sp<IBinder> binder = new BnHwBase(plain);
    EXPECT_EQ((fromBinder<IBase, BpHwBase>(binder)), plain);
    // The binder names a local object that is not an IOther: no object, and no proxy either.
    EXPECT_EQ((fromBinder<IOther, BpHwOther>(binder)), nullptr);
    sp<IOther> other = new OtherImpl();
    sp<IBinder> otherBinder = new BnHwBase(other);
    EXPECT_EQ((fromBinder<IOther, BpHwOther>(otherBinder)), other);
    // A binder that is not a stub at all.
    EXPECT_EQ((fromBinder<IBase, BpHwBase>(new BHwBinder())), nullptr);
}

TEST(CastTest, CastsByInterfaceChain) {
    sp<IBase> other = new OtherImpl();
    auto cast = details::castInterface<IOther, IBase, BpHwOther>(other, IOther::kDescriptor, true);
    ASSERT_TRUE(cast.isOk());
    // Compared through dynamic_cast because IOther inherits IBase virtually, which rules out a
    // static_cast downwards. The cast gives the same object, not a wrapper.
    EXPECT_EQ(sp<IOther>(cast).get(), dynamic_cast<IOther*>(other.get()));

    sp<IBase> plain = new CountingImpl();
    auto none = details::castInterface<IOther, IBase, BpHwOther>(plain, IOther::kDescriptor, true);
    ASSERT_TRUE(none.isOk());
    // Not finding the descriptor in the chain is no error: the Return is ok and carries null.
    EXPECT_EQ(sp<IOther>(none), nullptr);

    // A remote object becomes a new proxy of the child interface.
    sp<IBase> remote = new BpHwBase(new BnHwBase(other));
    auto remoteCast =
        details::castInterface<IOther, IBase, BpHwOther>(remote, IOther::kDescriptor, true);
    ASSERT_TRUE(remoteCast.isOk());
    sp<IOther> proxy = remoteCast;
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->isRemote());
}

TEST(CastTest, TransportFailureOfTheChainQuery) {
    // Claims to be remote and fails the chain query with DEAD_OBJECT, like a proxy whose server
    // process has gone.
    struct Broken : public IBase {
        bool isRemote() const override { return true; }
        Return<void> interfaceChain(interfaceChain_cb) override {
            return Status::fromStatusT(DEAD_OBJECT);
        }
    };
    sp<IBase> broken = new Broken();
    // The last argument decides what a failed query becomes: with true the transport error is
    // returned, with false an ok result holding null, as if the object did not implement the
    // interface.
    auto withError =
        details::castInterface<IOther, IBase, BpHwOther>(broken, IOther::kDescriptor, true);
    EXPECT_FALSE(withError.isOk());
    EXPECT_TRUE(withError.isDeadObject());
    auto quiet =
        details::castInterface<IOther, IBase, BpHwOther>(broken, IOther::kDescriptor, false);
    EXPECT_TRUE(quiet.isOk());
    EXPECT_EQ(sp<IOther>(quiet), nullptr);
}

TEST(WrapPassthroughTest, UsesTheRegisteredFactory) {
    struct Wrapper : public IOther {
        explicit Wrapper(sp<IBase> i) : inner(i) {}
        sp<IBase> inner;
    };
    sp<IBase> other = new OtherImpl();
    EXPECT_EQ(details::wrapPassthrough(other), nullptr);
    // The map is shared by the process and keyed by interface descriptor; the entry is removed
    // right after use so that other tests find no factory.
    details::gBsConstructorMap.set(IOther::kDescriptor,
                                   [](const sp<IBase>& i) -> sp<IBase> { return new Wrapper(i); });
    sp<IBase> wrapped = details::wrapPassthrough(other);
    details::gBsConstructorMap.erase(IOther::kDescriptor);
    ASSERT_NE(wrapped, nullptr);
    auto* w = dynamic_cast<Wrapper*>(wrapped.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->inner, other);
    sp<IBase> remote = new BpHwBase(new BnHwBase(other));
    EXPECT_EQ(details::wrapPassthrough(remote), remote);
    EXPECT_EQ(details::wrapPassthrough(sp<IBase>(nullptr)), nullptr);
}

TEST(StubRegistryTest, StubTakesSchedulingAndSidFromRegistries) {
    sp<IBase> impl = new CountingImpl();
    // Registry entries are keyed by the implementation's address. They are erased before the
    // checks, which shows that the stub copied them in its constructor and does not look them up
    // later.
    details::gServicePrioMap.set(impl.get(), {3, 7});
    details::gServiceSidMap.set(impl.get(), true);
    sp<BnHwBase> stub = new BnHwBase(impl);
    details::gServicePrioMap.erase(impl.get());
    details::gServiceSidMap.erase(impl.get());
    EXPECT_EQ(stub->getMinSchedulingPolicy(), 3);
    EXPECT_EQ(stub->getMinSchedulingPriority(), 7);
    EXPECT_TRUE(stub->isRequestingSid());
    sp<BnHwBase> plainStub = new BnHwBase(new CountingImpl());
    EXPECT_EQ(plainStub->getMinSchedulingPolicy(), 0);
    EXPECT_FALSE(plainStub->isRequestingSid());
}

TEST(LocalBinderTest, DeathLinksAreForRemoteObjectsOnly) {
    sp<IBinder> local = new BHwBinder();
    struct Recipient : public IBinder::DeathRecipient {
        void binderDied(const wp<IBinder>&) override {}
    };
    EXPECT_EQ(local->linkToDeath(new Recipient()), INVALID_OPERATION);
    Parcel data, reply;
    EXPECT_EQ(local->transact(1, data, &reply), UNKNOWN_TRANSACTION);
}

}  // namespace
}  // namespace hardware
}  // namespace android
