// Where the fingerprint library's generation of generated code differs from the newer one: each
// point shown by the same call through a newer package (the test-only child package) and through
// the fingerprint library.
#include <androidtest/ScriptedServiceManager.h>
#include <androidtest/ServiceManagerOverride.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/Static.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BnHwFerroxBiometricsFingerprint.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BnHwFerroxBiometricsFingerprintClientCallback.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BpHwFerroxBiometricsFingerprint.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BsFerroxBiometricsFingerprint.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BsFerroxBiometricsFingerprintClientCallback.h>
#include <vendor/orv/testing/child/1.0/BnHwChild.h>
#include <vendor/orv/testing/child/1.0/BnHwListener.h>
#include <vendor/orv/testing/child/1.0/BpHwChild.h>
#include <vendor/orv/testing/child/1.0/BsChild.h>
#include <vendor/orv/testing/child/1.0/BsListener.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../testing/test/TestChild.h"
#include "test/TestFingerprint.h"
#include "test/Wire.h"

namespace fingerprinttest {
namespace {

using namespace ::vendor::ferrox::hardware::fingerprint::hwbinder::V2_1;

using ::childtest::TestChild;
using ::childtest::TestListener;
using ::vendor::orv::testing::base::V1_0::Point;
using ::vendor::orv::testing::base::V1_0::Record;
using ::vendor::orv::testing::child::V1_0::BnHwChild;
using ::vendor::orv::testing::child::V1_0::BnHwListener;
using ::vendor::orv::testing::child::V1_0::BpHwChild;
using ::vendor::orv::testing::child::V1_0::BsChild;
using ::vendor::orv::testing::child::V1_0::BsListener;
using ::vendor::orv::testing::child::V1_0::IChild;
using ::vendor::orv::testing::child::V1_0::IListener;

constexpr const char* kChild = "vendor.orv.testing.child@1.0::IChild";
constexpr const char* kListener = "vendor.orv.testing.child@1.0::IListener";
constexpr uint64_t kOlderTag = uint64_t(1) << 13;

Status statusOf(const Parcel& reply) {
    Status status;
    EXPECT_EQ(::android::hardware::readFromParcel(&status, reply), OK);
    return status;
}

TEST(Generations, TwoWayCallSentOneway) {
    sp<TestChild> child = new TestChild;
    sp<BnHwChild> childStub = new BnHwChild(child);
    Parcel add, addReply;
    add.writeInterfaceToken(kChild);
    add.writeInt32(1);
    add.writeInt32(2);
    EXPECT_EQ(childStub->onTransact(1, add, &addReply, IBinder::FLAG_ONEWAY, nullptr),
              ::android::UNKNOWN_ERROR);
    EXPECT_EQ(child->calls, 0);

    sp<TestFingerprint> fp = new TestFingerprint;
    sp<BnHwFerroxBiometricsFingerprint> fpStub = new BnHwFerroxBiometricsFingerprint(fp);
    Parcel mode, modeReply;
    mode.writeInterfaceToken(kService);
    mode.writeInt32(4);
    EXPECT_EQ(fpStub->onTransact(2, mode, &modeReply, IBinder::FLAG_ONEWAY, nullptr), OK);
    EXPECT_EQ(fp->lastCall(), "setMode(4)");
    EXPECT_TRUE(statusOf(modeReply).isOk());
    int32_t value = 0;
    ASSERT_EQ(modeReply.readInt32(&value), OK);
    EXPECT_EQ(value, 2000);
}

TEST(Generations, OnewayCallSentTwoWay) {
    sp<TestListener> listener = new TestListener;
    sp<BnHwListener> listenerStub = new BnHwListener(listener);
    hidl_string what("tap");
    Point where{1, 2};
    Parcel event, eventReply;
    event.writeInterfaceToken(kListener);
    putString(event, what);
    size_t handle = 0;
    event.writeBuffer(&where, sizeof where, &handle);
    EXPECT_EQ(listenerStub->onTransact(1, event, &eventReply, 0, nullptr),
              ::android::UNKNOWN_ERROR);
    EXPECT_TRUE(listener->events.empty());

    sp<TestCallback> callback = new TestCallback;
    sp<BnHwFerroxBiometricsFingerprintClientCallback> callbackStub =
        new BnHwFerroxBiometricsFingerprintClientCallback(callback);
    Parcel notify, notifyReply;
    notify.writeInterfaceToken(kCallback);
    notify.writeInt32(1);
    notify.writeInt32(2);
    notify.writeInt32(3);
    int replies = 0;
    EXPECT_EQ(callbackStub->onTransact(1, notify, &notifyReply, 0, [&](Parcel&) { ++replies; }),
              OK);
    ASSERT_EQ(callback->all().size(), 1u);
    EXPECT_EQ(callback->all()[0].what, "notifyCallback(1,2,3)");
    EXPECT_TRUE(statusOf(notifyReply).isOk());
    EXPECT_EQ(notifyReply.dataAvail(), 0u);
    EXPECT_EQ(replies, 0);  // the reply is left to the transport
}

TEST(Generations, EmptyResultCallback) {
    sp<TestChild> child = new TestChild;
    sp<IChild> childProxy = new BpHwChild(new BnHwChild(child));
    sp<IChild> childWrapper = new BsChild(child);
    for (IChild* c : {childProxy.get(), childWrapper.get()}) {
        Return<void> r = c->echoRecord(Record{}, nullptr);
        EXPECT_EQ(r.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(r.getStatus().exceptionMessage(), "Null synchronous callback passed.");
    }
    sp<TestFingerprint> fp = new TestFingerprint;
    sp<Fp> fpProxy = new BpHwFerroxBiometricsFingerprint(new BnHwFerroxBiometricsFingerprint(fp));
    sp<Fp> fpWrapper = new BsFerroxBiometricsFingerprint(fp);
    for (Fp* f : {fpProxy.get(), fpWrapper.get()}) {
        Return<void> r = f->getInfo(nullptr);
        EXPECT_EQ(r.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(r.getStatus().exceptionMessage(), "");
    }
    EXPECT_EQ(child->calls, 0);
    EXPECT_EQ(fp->calls, 0);
}

// A listener whose events wait while its gate holds, so that later ones queue up.
struct HeldListener : public IListener {
    Return<void> onEvent(const hidl_string&, const Point&) override {
        gate.pass([] {});
        return Void();
    }
    Gate gate{true};
};

TEST(Generations, FullPassthroughQueue) {
    sp<HeldListener> listener = new HeldListener;
    sp<IListener> listenerWrapper = new BsListener(listener);
    ASSERT_TRUE(listenerWrapper->onEvent("first", Point{}).isOk());
    ASSERT_TRUE(listener->gate.waitFor(1));
    sp<TestCallback> callback = new TestCallback;
    callback->gate.hold();
    sp<Callback> callbackWrapper = new BsFerroxBiometricsFingerprintClientCallback(callback);
    ASSERT_TRUE(callbackWrapper->notifyCallback(0, 0, 0).isOk());
    ASSERT_TRUE(callback->waitFor(1));
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(listenerWrapper->onEvent("queued", Point{}).isOk()) << i;
        ASSERT_TRUE(callbackWrapper->notifyCallback(i, 0, 0).isOk()) << i;
    }
    Return<void> newer = listenerWrapper->onEvent("refused", Point{});
    EXPECT_EQ(newer.getStatus().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(newer.getStatus().exceptionMessage(),
              "Passthrough oneway function queue exceeds maximum size.");
    Return<void> older = callbackWrapper->notifyCallback(-1, 0, 0);
    EXPECT_EQ(older.getStatus().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(older.getStatus().exceptionMessage(), "");
    listener->gate.release();
    callback->gate.release();
    EXPECT_TRUE(listener->gate.waitFor(3001));
    EXPECT_TRUE(callback->waitFor(3001));
}

TEST(Generations, StubConstructionAndTheCallersSid) {
    using ::android::hardware::details::gServicePrioMap;
    using ::android::hardware::details::gServiceSidMap;
    sp<TestChild> child = new TestChild;
    sp<TestFingerprint> fp = new TestFingerprint;
    for (const IBase* impl :
         {static_cast<const IBase*>(child.get()), static_cast<const IBase*>(fp.get())}) {
        gServiceSidMap.set(impl, true);
        gServicePrioMap.set(impl, {1, 5});
    }
    sp<BnHwChild> childStub = new BnHwChild(child);
    sp<BnHwFerroxBiometricsFingerprint> fpStub = new BnHwFerroxBiometricsFingerprint(fp);
    EXPECT_TRUE(childStub->isRequestingSid());
    EXPECT_FALSE(fpStub->isRequestingSid());  // a service of this library never learns SIDs
    for (auto* stub : {static_cast<::android::hardware::BHwBinder*>(childStub.get()),
                       static_cast<::android::hardware::BHwBinder*>(fpStub.get())}) {
        EXPECT_EQ(stub->getMinSchedulingPolicy(), 1);
        EXPECT_EQ(stub->getMinSchedulingPriority(), 5);
    }
    for (const IBase* impl :
         {static_cast<const IBase*>(child.get()), static_cast<const IBase*>(fp.get())}) {
        gServiceSidMap.erase(impl);
        gServicePrioMap.erase(impl);
    }
}

TEST(Generations, StubDestructionAndTheRegistryOfStubs) {
    using ::android::hardware::details::gBnMap;
    sp<TestChild> child = new TestChild;
    sp<TestFingerprint> fp = new TestFingerprint;
    {
        sp<BnHwChild> childStub = new BnHwChild(child);
        sp<BnHwFerroxBiometricsFingerprint> fpStub = new BnHwFerroxBiometricsFingerprint(fp);
        gBnMap.set(child.get(), ::android::wp<::android::hardware::BHwBinder>(childStub));
        gBnMap.set(fp.get(), ::android::wp<::android::hardware::BHwBinder>(fpStub));
    }
    EXPECT_FALSE(gBnMap.contains(child.get()));
    EXPECT_TRUE(gBnMap.contains(fp.get()));
    EXPECT_EQ(gBnMap.get(fp.get()).promote(), nullptr);
    gBnMap.erase(fp.get());
}

// The binders that a request carries.
std::vector<sp<IBinder>> bindersOf(const Parcel& data) {
    std::vector<sp<IBinder>> out;
    for (size_t k = 0; k < data.objectCount(); ++k) {
        if (data.objectAt(k).kind == Parcel::ObjectKind::kBinder)
            out.push_back(data.objectAt(k).binder);
    }
    return out;
}

TEST(Generations, SendingTheSameLocalObjectTwice) {
    std::vector<sp<IBinder>> childSent, fpSent;
    sp<IChild> childProxy = new BpHwChild(new InspectingBinder(
        new BnHwChild(new TestChild), [&](uint32_t, const Parcel& data, uint32_t) {
            for (const auto& b : bindersOf(data))
                childSent.push_back(b);
        }));
    sp<Fp> fpProxy = new BpHwFerroxBiometricsFingerprint(
        new InspectingBinder(new BnHwFerroxBiometricsFingerprint(new TestFingerprint),
                             [&](uint32_t, const Parcel& data, uint32_t) {
                                 for (const auto& b : bindersOf(data))
                                     fpSent.push_back(b);
                             }));
    sp<IListener> listener = new TestListener;
    sp<Callback> callback = new TestCallback;
    std::vector<std::string> answers;
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(childProxy->setListener(listener));
        answers.push_back(result(fpProxy->setNotify(callback, 0)));
    }
    ASSERT_EQ(childSent.size(), 2u);
    ASSERT_EQ(fpSent.size(), 2u);
    EXPECT_EQ(childSent[0], childSent[1]);                           // the object's one live stub
    EXPECT_NE(fpSent[0], fpSent[1]);                                 // a new stub on every send
    EXPECT_EQ(answers, (std::vector<std::string>{"1000", "1000"}));  // both local: itself
}

TEST(Generations, GetStubThroughThePassthroughManager) {
    ::unsetenv("TREBLE_TESTING_OVERRIDE");
    sp<TestChild> child = new TestChild;
    sp<TestFingerprint> fp = new TestFingerprint;
    sp<::android::test::ScriptedServiceManager> hw = new ::android::test::ScriptedServiceManager;
    sp<::android::test::ScriptedServiceManager> pt = new ::android::test::ScriptedServiceManager;
    pt->onGet = [&](const std::string& fq, const std::string&) -> Return<sp<IBase>> {
        if (fq == kChild)
            return sp<IBase>(child);
        return sp<IBase>(fp);
    };
    ::android::test::ServiceManagerOverride managers(hw, pt);
    EXPECT_EQ(IChild::getService("default", true).get(), child.get());
    sp<Fp> found = Fp::getService("default", true);
    EXPECT_NE(dynamic_cast<BsFerroxBiometricsFingerprint*>(found.get()), nullptr);
    EXPECT_EQ(result(found->query()), "3000");
    sp<Fp> tried = Fp::tryGetService("default", true);
    EXPECT_NE(dynamic_cast<BsFerroxBiometricsFingerprint*>(tried.get()), nullptr);
    EXPECT_EQ(hw->countCalls("get"), 0u);
}

TEST(Generations, TraceTag) {
    sp<IChild> child = new BpHwChild(new BnHwChild(new TestChild));
    sp<Fp> fp = new BpHwFerroxBiometricsFingerprint(
        new BnHwFerroxBiometricsFingerprint(new TestFingerprint));
    {
        ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);  // bit 11
        EXPECT_EQ(static_cast<int32_t>(child->add(1, 2)), 3);
        EXPECT_EQ(result(fp->query()), "3000");
        EXPECT_EQ(traces.begins(), (std::vector<std::string>{"HIDL::IParent::add::client",
                                                             "HIDL::IParent::add::server"}));
    }
    ::android::test::TraceRecorder traces(kOlderTag);
    EXPECT_EQ(static_cast<int32_t>(child->add(1, 2)), 3);
    EXPECT_EQ(result(fp->query()), "3000");
    EXPECT_EQ(traces.begins(),
              (std::vector<std::string>{"HIDL::IFerroxBiometricsFingerprint::query::client",
                                        "HIDL::IFerroxBiometricsFingerprint::query::server"}));
}

// The newer generation serves the base methods through the base library's routines, under the
// base interface's name; this generation carries bodies of its own, traced under its own name.
TEST(Generations, BaseMethodBodies) {
    sp<IChild> child = new BpHwChild(new BnHwChild(new TestChild));
    sp<Fp> fp = new BpHwFerroxBiometricsFingerprint(
        new BnHwFerroxBiometricsFingerprint(new TestFingerprint));
    auto ignore = [](const hidl_vec<hidl_string>&) {};
    {
        ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
        ASSERT_TRUE(child->interfaceChain(ignore).isOk());
        EXPECT_EQ(traces.begins(),
                  (std::vector<std::string>{"HIDL::IBase::interfaceChain::client",
                                            "HIDL::IBase::interfaceChain::server"}));
    }
    ::android::test::TraceRecorder traces(kOlderTag);
    ASSERT_TRUE(fp->interfaceChain(ignore).isOk());
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IFerroxBiometricsFingerprint::interfaceChain::client",
                                   "HIDL::IFerroxBiometricsFingerprint::interfaceChain::server"}));
}

}  // namespace
}  // namespace fingerprinttest
