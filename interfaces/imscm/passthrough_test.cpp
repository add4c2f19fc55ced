// The passthrough wrappers of the four 1.1 interfaces: interface arguments wrapped (or passed on),
// the connection handed back as the implementation gave it, listener callbacks queued with deep
// copies of their arguments on one worker, the queue's bound, and configuration strings kept out
// of logs and traces.
#include <androidtest/LogRecorder.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <hidl/HidlTransportSupport.h>

#include <memory>
#include <string>
#include <vector>

#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCMConnectionListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCmServiceListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BpHwImsCMConnectionListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BpHwImsCmServiceListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BsImsCMConnection.h>
#include <com/velmarin/orv/imscmservice/1.1/BsImsCMConnectionListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BsImsCmService.h>
#include <com/velmarin/orv/imscmservice/1.1/BsImsCmServiceListener.h>

#include "test/TestImsCm.h"

namespace imscmtest {
namespace {

using ::android::hardware::Status;

// Compared with the whole exception message, so a change of wording in the wrappers fails these
// tests.
const char* const kCannotWrap = "Cannot wrap passthrough interface.";
const char* const kQueueFull = "Passthrough oneway function queue exceeds maximum size.";

// By C++ type this is an ordinary 1.1 listener. Only its descriptor differs, and since a wrapper
// is looked up by descriptor, that is enough to make wrapping fail.
struct UnknownListenerOfConnection : public TestConnectionListener11 {
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb("com.velmarin.orv.imscmservice@1.1::IUnknownConnectionListener");
        return Void();
    }
};

// Follows three kinds of listener through one wrapper: a local one, a proxy and null. The
// implementation stays reachable as a concrete type so that the test can inspect which object it
// was handed.
TEST(ImsCmPassthrough, LocalListenersAreWrappedRemoteOnesPassedOn) {
    sp<TestService11> impl = new TestService11;
    sp<V1_1::IImsCmService> wrapper = new V1_1::BsImsCmService(impl);
    EXPECT_FALSE(wrapper->isRemote());

    sp<TestServiceListener11> local = new TestServiceListener11;
    EXPECT_EQ(wrapper->addListener_1_1(3, local), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    // The cast tells the wrapper apart from the bare listener: had local been passed on directly,
    // it would yield null.
    EXPECT_NE(dynamic_cast<V1_1::BsImsCmServiceListener*>(impl->listener11.get()), nullptr);
    // The wrapper's callbacks reach the caller's listener on the wrapper's worker.
    ASSERT_TRUE(local->calls.waitFor(2));
    // Both lines come from TestService11::addListener_1_1, which sends the status first and then
    // the ACS status with the fixed number 77. One worker runs them, so the order is certain.
    EXPECT_EQ(local->calls.lines(),
              (std::vector<std::string>{
                  "onStatusChange IMSCM_STATUS_READY",
                  "onAcsConnectionStatusChange IMSCM_AUTOCONFIG_CONNECTION_ON 77"}));

    // A 1.0 method wraps with the 1.0 cast; the object is the 1.1 listener's wrapper all the same.
    EXPECT_EQ(wrapper->InitializeService("4", local, 2), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    // The 1.0 method stores its listener in listener10, apart from the listener11 that
    // addListener_1_1 filled.
    EXPECT_NE(dynamic_cast<V1_1::BsImsCmServiceListener*>(impl->listener10.get()), nullptr);
    // The third line is the onServiceReady callback that InitializeService sends; it too has to
    // come through the wrapper.
    ASSERT_TRUE(local->calls.waitFor(3));

    // A proxy placed over a stub in the same process counts as remote, so no second process is
    // needed for this case.
    sp<V1_1::IImsCmServiceListener> remote =
        new V1_1::BpHwImsCmServiceListener(new V1_1::BnHwImsCmServiceListener(local));
    ASSERT_TRUE(remote->isRemote());
    EXPECT_EQ(wrapper->addListener_1_1(3, remote), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    // Compares raw pointers: the implementation must hold this very proxy, not a wrapper around
    // it.
    EXPECT_EQ(impl->listener11.get(), remote.get());

    // Null is handed on rather than refused by the wrapper. TestService11 stores the listener
    // before it tests for null, so the cleared listener11 below shows that the call arrived;
    // otherwise it would still hold the proxy.
    EXPECT_EQ(wrapper->addListener_1_1(3, nullptr), IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER);
    EXPECT_EQ(impl->listener11, nullptr);
}

// A listener without a wrapper must fail the call as a transport error before the implementation
// hears of it, and the trace opened for the call must still be closed.
TEST(ImsCmPassthrough, ListenerThatCannotBeWrappedFailsTheCall) {
    sp<TestService11> impl = new TestService11;
    sp<V1_1::IImsCmService> wrapper = new V1_1::BsImsCmService(impl);
    sp<UnknownServiceListener> odd = new UnknownServiceListener;
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    // Covers a 1.1 method, a 1.0 method given a 1.1 listener, and a removal. A braced list is
    // evaluated from left to right, which fixes the order of the trace names checked below.
    for (auto ret : {wrapper->InitializeService_1_1("1", odd, 1), wrapper->addListener(1, odd),
                     wrapper->removeListener_1_1(1, odd)}) {
        // The failure sits in the call's status, not in an IMSCM code. The status is read directly
        // because converting a failed Return to its value would abort.
        EXPECT_EQ(ret.getStatus().exceptionCode(), Status::EX_TRANSACTION_FAILED);
        EXPECT_EQ(ret.getStatus().exceptionMessage(), kCannotWrap);
    }
    // Stands apart from the loop because its return type differs; here the listener that can't be
    // wrapped belongs to a connection.
    auto conn = wrapper->createConnection(1, new UnknownListenerOfConnection, "u");
    EXPECT_EQ(conn.getStatus().exceptionMessage(), kCannotWrap);
    // The service methods called above record a line as their first step, so an empty recorder
    // proves that wrapping is tried before the implementation is called.
    EXPECT_TRUE(impl->calls.lines().empty());
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IImsCmService::InitializeService_1_1::passthrough",
                                   "HIDL::IImsCmService::addListener::passthrough",
                                   "HIDL::IImsCmService::removeListener_1_1::passthrough",
                                   "HIDL::IImsCmService::createConnection::passthrough",
                               }));
    // Four begins and four ends: the error path closes its trace too.
    EXPECT_EQ(traces.endCount(), 4u);
}

TEST(ImsCmPassthrough, ConnectionComesBackAsTheImplementationGaveIt) {
    sp<TestService11> impl = new TestService11;
    sp<V1_1::IImsCmService> wrapper = new V1_1::BsImsCmService(impl);
    sp<V1_0::IImsCMConnection> conn = wrapper->createConnection(9, nullptr, "sip:x");
    ASSERT_NE(conn, nullptr);
    // Pointer identity matters to callers: TestService11::closeConnection compares its argument
    // with lastConnection, and a wrapped connection would not match.
    EXPECT_EQ(conn.get(), impl->lastConnection.get());
}

// Same rule as for the service, applied to a connection's listeners, followed by two calls whose
// arguments just pass through.
TEST(ImsCmPassthrough, ConnectionWrapsLocalListenersOnly) {
    sp<TestConnection11> impl = new TestConnection11("c");
    sp<V1_1::IImsCMConnection> wrapper = new V1_1::BsImsCMConnection(impl);
    sp<TestConnectionListener11> local = new TestConnectionListener11;
    EXPECT_EQ(wrapper->addListener(local), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    sp<V1_1::IImsCMConnectionListener> remote =
        new V1_1::BpHwImsCMConnectionListener(new V1_1::BnHwImsCMConnectionListener(local));
    EXPECT_EQ(wrapper->addListener(remote), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    // Both listeners were stored in the order added, so index 0 is the local one and index 1 the
    // proxy.
    ASSERT_EQ(impl->listeners.size(), 2u);
    EXPECT_NE(dynamic_cast<V1_1::BsImsCMConnectionListener*>(impl->listeners[0].get()), nullptr);
    EXPECT_EQ(impl->listeners[1].get(), remote.get());
    // Removal looks for an equal pointer. It succeeds because both calls hand on the same proxy
    // object.
    EXPECT_EQ(wrapper->removeListener(remote), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    // The answer depends on both arguments: "four" has length 4, equal to the status.
    EXPECT_EQ(wrapper->setStatus("four", 4), IMSCM_STATUSCODE::IMSCM_SUCCESS);
    // The implementation returns userdata % 6 as a status: 8 % 6 is 2, which is
    // IMSCM_INVALID_PARAM.
    EXPECT_EQ(wrapper->closeAllTransactions(8), IMSCM_STATUSCODE::IMSCM_INVALID_PARAM);
}

// Every callback is queued with copies of its arguments: the caller's records are gone before
// the worker runs, and the implementation still sees what was passed.
TEST(ImsCmPassthrough, CallbacksOwnCopiesOfTheirArguments) {
    sp<TestServiceListener11> impl = new TestServiceListener11;
    sp<V1_1::IImsCmServiceListener> wrapper = new V1_1::BsImsCmServiceListener(impl);
    sp<TestConnectionListener11> connImpl = new TestConnectionListener11;
    sp<V1_1::IImsCMConnectionListener> connWrapper = new V1_1::BsImsCMConnectionListener(connImpl);
    // Must come before the first call, or the worker could run through it without stopping.
    impl->calls.hold();
    connImpl->calls.hold();
    ASSERT_TRUE(wrapper->onStatusChange(V1_0::IMSCM_STATUS::IMSCM_STATUS_CLOSED).isOk());
    // Here the status comes before the user data; the service listener's onCommandStatus takes
    // them the other way round.
    ASSERT_TRUE(
        connWrapper->onCommandStatus(IMSCM_STATUSCODE::IMSCM_NOT_READY, 12).isOk());  // reversed
    // A recorder adds its line before it blocks, so one visible line means that the worker has
    // reached the hold and can't take the next item.
    ASSERT_TRUE(impl->calls.waitFor(1));
    ASSERT_TRUE(connImpl->calls.waitFor(1));

    // Both workers are now held: the next calls wait in their queues.
    auto config11 = std::make_unique<V1_1::IMSCM_CONFIG_DATA>(sampleConfig11("copy"));
    // The records live on the heap so that they can be freed in the middle of the test, while
    // their callbacks are still queued.
    auto config10 = std::make_unique<V1_0::IMSCM_CONFIG_DATA>(sampleConfig10("copy"));
    // Each of these calls carries different numbers, so that a mix-up between queued items would
    // show in the recorded lines.
    ASSERT_TRUE(wrapper->onConfigurationChange_1_1(*config11, 1).isOk());
    ASSERT_TRUE(wrapper->onConfigurationChange(*config10, 2).isOk());
    // All 64 bits are set to show that the handle isn't narrowed on its way; it prints as
    // 18446744073709551615.
    ASSERT_TRUE(wrapper->onServiceReady(~0ull, 3, V1_0::IMSCM_STATUS::IMSCM_STATUS_READY).isOk());
    ASSERT_TRUE(wrapper->onCommandStatus(4, IMSCM_STATUSCODE::IMSCM_FAILURE).isOk());
    ASSERT_TRUE(wrapper
                    ->onAcsConnectionStatusChange(
                        V1_1::IMSCM_AUTOCONFIG_REQUEST_STATUS::IMSCM_AUTOCONFIG_CONNECTION_OFF, 5)
                    .isOk());
    auto event = std::make_unique<V1_0::IMSCM_CONNECTION_EVENT_DATA>();
    event->eEvent = V1_0::IMSCM_CONNECTION_EVENT::IMSCM_CONNECTION_TERMINATED;
    event->featureTag = "+g.feature";
    auto message = std::make_unique<V1_0::IMSCM_CONN_INCOMING_MESSAGE>();
    // The zero byte inside checks that the copy goes by length and doesn't stop at a terminator,
    // and 255 checks the top of the byte range.
    message->message = hidl_vec<uint8_t>{1, 2, 3, 0, 255};
    message->recvdAddr = "10.0.0.1";
    // Left at its defaults, to cover a vector and a string without contents.
    auto empty = std::make_unique<V1_0::IMSCM_CONN_INCOMING_MESSAGE>();
    ASSERT_TRUE(connWrapper->onEventReceived(*event).isOk());
    ASSERT_TRUE(connWrapper->handleIncomingMessage(*message).isOk());
    ASSERT_TRUE(connWrapper->handleIncomingMessage(*empty).isOk());

    // The expected values are taken now, as the originals are about to be changed and freed.
    const std::string config10Text = V1_0::toString(*config10);
    const V1_1::IMSCM_CONFIG_DATA config11Copy = *config11;
    // Overwrite, then free, every record the calls took.
    *config11 = sampleConfig11("gone");
    *config10 = sampleConfig10("gone");
    event->featureTag = "gone";
    // Writes into the existing buffer. A queued item that shared it instead of owning a copy would
    // later report 9 as its first byte.
    message->message[0] = 9;
    message->recvdAddr = "gone";
    config11.reset();
    config10.reset();
    event.reset();
    message.reset();
    empty.reset();
    impl->calls.release();
    connImpl->calls.release();

    // One callback was held and five were queued, which makes six lines.
    ASSERT_TRUE(impl->calls.waitFor(6));
    // The 1.1 configuration line carries the user data but not the record, so the record is
    // compared separately through lastConfig.
    EXPECT_EQ(impl->calls.lines(),
              (std::vector<std::string>{
                  "onStatusChange IMSCM_STATUS_CLOSED", "onConfigurationChange_1_1 1",
                  "onConfigurationChange " + config10Text + " 2",
                  "onServiceReady 18446744073709551615 3 IMSCM_STATUS_READY",
                  "onCommandStatus 4 IMSCM_FAILURE",
                  "onAcsConnectionStatusChange IMSCM_AUTOCONFIG_CONNECTION_OFF 5"}));
    // lastConfig is written before its line is added, and waitFor takes the recorder's lock, so
    // the write is complete by the time it is read here.
    EXPECT_TRUE(impl->lastConfig == config11Copy);
    // A string from the 1.1 device configuration that sampleConfig10 has no place for, checked as
    // literal text.
    EXPECT_EQ(std::string(impl->lastConfig.deviceConfig.sPLANI), "plani-copy");
    // One held callback plus the event and two messages.
    ASSERT_TRUE(connImpl->calls.waitFor(4));
    EXPECT_EQ(connImpl->calls.lines(),
              (std::vector<std::string>{
                  "onCommandStatus IMSCM_NOT_READY 12",
                  "onEventReceived {.eEvent = IMSCM_CONNECTION_TERMINATED, .featureTag = "
                  "\"+g.feature\"}",
                  "handleIncomingMessage {.message = [5]{1, 2, 3, 0, 255}, .recvdAddr = "
                  "\"10.0.0.1\"}",
                  "handleIncomingMessage {.message = [0]{}, .recvdAddr = \"\"}"}));
}

// While the worker is busy, 3000 callbacks may wait; the next one is refused and never runs, and
// the waiting ones run in order.
TEST(ImsCmPassthrough, OnewayQueueHoldsThreeThousand) {
    sp<TestServiceListener11> impl = new TestServiceListener11;
    sp<V1_1::IImsCmServiceListener> wrapper = new V1_1::BsImsCmServiceListener(impl);
    impl->calls.hold();
    // Occupies the worker, so that it doesn't count among the 3000 waiting items.
    ASSERT_TRUE(wrapper->onCommandStatus(0, IMSCM_STATUSCODE::IMSCM_SUCCESS).isOk());
    ASSERT_TRUE(impl->calls.waitFor(1));  // the worker runs it and stays there
    // Numbers the waiting callbacks from 1 to 3000, continuing from the 0 that is already running;
    // the numbers later prove the order.
    for (uint32_t i = 1; i <= 3000; ++i) {
        ASSERT_TRUE(wrapper->onCommandStatus(i, IMSCM_STATUSCODE::IMSCM_SUCCESS).isOk()) << i;
    }
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    // Uses another method and a number outside the range above, so its line would stand out if it
    // ever ran.
    auto refused = wrapper->onAcsConnectionStatusChange(
        V1_1::IMSCM_AUTOCONFIG_REQUEST_STATUS::IMSCM_AUTOCONFIG_CONNECTION_ON, 99999);
    EXPECT_EQ(refused.getStatus().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(refused.getStatus().exceptionMessage(), kQueueFull);
    // The refused call's trace is ended at once.
    EXPECT_EQ(traces.begins(),
              (std::vector<std::string>{
                  "HIDL::IImsCmServiceListener::onAcsConnectionStatusChange::passthrough"}));
    // The worker is still held and can't end a trace of its own, so this single end belongs to the
    // refused call.
    EXPECT_EQ(traces.endCount(), 1u);
    impl->calls.release();
    // The running callback and the 3000 that waited.
    ASSERT_TRUE(impl->calls.waitFor(3001));
    // A callback queued after the others proves that the refused one was dropped, not delayed.
    ASSERT_TRUE(wrapper->onStatusChange(V1_0::IMSCM_STATUS::IMSCM_STATUS_CLOSED).isOk());
    ASSERT_TRUE(impl->calls.waitFor(3002));
    std::vector<std::string> lines = impl->calls.lines();
    // Exactly 3002: the refused callback would have made it one more.
    ASSERT_EQ(lines.size(), 3002u);
    // Line i must carry number i, which checks order, losses and duplicates in one pass.
    for (uint32_t i = 0; i <= 3000; ++i) {
        ASSERT_EQ(lines[i], "onCommandStatus " + num(i) + " IMSCM_SUCCESS") << i;
    }
    EXPECT_EQ(lines[3001], "onStatusChange IMSCM_STATUS_CLOSED");
}

TEST(ImsCmPassthrough, ListenerTracesBeginInTheCallerAndEndInTheWorker) {
    sp<TestConnectionListener11> impl = new TestConnectionListener11;
    sp<V1_1::IImsCMConnectionListener> wrapper = new V1_1::BsImsCMConnectionListener(impl);
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    ASSERT_TRUE(wrapper->onCommandStatus(IMSCM_STATUSCODE::IMSCM_SUCCESS, 1).isOk());
    // The worker ends the first trace before it runs the second callback.
    ASSERT_TRUE(wrapper->onCommandStatus(IMSCM_STATUSCODE::IMSCM_SUCCESS, 2).isOk());
    // Seeing the second line guarantees that the first trace has ended, but not that the second
    // one has.
    ASSERT_TRUE(impl->calls.waitFor(2));
    auto events = traces.events();
    // Two begins and at least one end are certain at this point.
    ASSERT_GE(events.size(), 3u);
    EXPECT_TRUE(events[0].begin);
    EXPECT_EQ(events[0].name, "HIDL::IImsCMConnectionListener::onCommandStatus::passthrough");
    EXPECT_EQ(events[0].tid, ::gettid());
    size_t end = 1;
    // The second begin and the first end come from different threads and may be recorded in either
    // order, so skip begins until an end turns up.
    while (end < events.size() && events[end].begin)
        ++end;
    ASSERT_LT(end, events.size());
    EXPECT_NE(events[end].tid, ::gettid());
}

// Configuration strings may hold credentials: no call of any kind writes them to a log or a
// trace, whether it succeeds or fails.
TEST(ImsCmPassthrough, ConfigurationStringsAreNeverLoggedOrTraced) {
    ::android::test::LogRecorder logs;
    ::android::test::TraceRecorder traces(~0ull);
    // Puts the mark into every string of the record, so a leak of any one of them can be found
    // with a single search.
    const V1_1::IMSCM_CONFIG_DATA config = sampleConfig11("s3cr3t");
    sp<TestServiceListener11> impl = new TestServiceListener11;
    sp<V1_1::IImsCmServiceListener> wrapper = new V1_1::BsImsCmServiceListener(impl);
    ASSERT_TRUE(wrapper->onConfigurationChange_1_1(config, 1).isOk());
    ASSERT_TRUE(wrapper->onConfigurationChange(sampleConfig10("s3cr3t"), 2).isOk());
    // The proxy and its stub add the marshalling route to the wrapper's direct one; both lead to
    // the same listener.
    sp<V1_1::IImsCmServiceListener> proxy =
        new V1_1::BpHwImsCmServiceListener(new V1_1::BnHwImsCmServiceListener(impl));
    ASSERT_TRUE(proxy->onConfigurationChange_1_1(config, 3).isOk());
    ASSERT_TRUE(proxy->onConfigurationChange(sampleConfig10("s3cr3t"), 4).isOk());
    // Two callbacks through the wrapper and two through the proxy. The recorder does keep the 1.0
    // text with the mark in it, but in memory, where neither recorder under test looks.
    ASSERT_TRUE(impl->calls.waitFor(4));
    // A request the stub refuses half-way through the record.
    ::android::hardware::Parcel data;
    // The right interface token gets the request past the stub's interface check and on to reading
    // the record.
    data.writeInterfaceToken(V1_1::IImsCmServiceListener::descriptor);
    size_t handle = 0;
    ASSERT_EQ(data.writeBuffer(&config, sizeof config, &handle), ::android::OK);
    // Writes the buffer of one string and leaves out those of the others, so reading the record
    // has to fail after secret text is already in the parcel.
    ASSERT_EQ(::android::hardware::writeEmbeddedToParcel(config.userConfig.pSipPrivateUserId,
                                                         &data, handle, 8),
              ::android::OK);
    ::android::hardware::Parcel reply;
    // Calls the stub directly, since a proxy would always write a complete record.
    EXPECT_NE(sp<V1_1::BnHwImsCmServiceListener>(new V1_1::BnHwImsCmServiceListener(impl))
                  ->onTransact(5, data, &reply, ::android::hardware::IBinder::FLAG_ONEWAY, nullptr),
              ::android::OK);
    // The log recorder was created first, so this covers the successful calls as well as the
    // refused one.
    for (const auto& e : logs.entries())
        EXPECT_EQ(e.message.find("s3cr3t"), std::string::npos) << e.message;
    // Without this check an empty trace list would let the loop below pass while testing nothing.
    ASSERT_FALSE(traces.begins().empty());
    for (const auto& name : traces.begins())
        EXPECT_EQ(name.find("s3cr3t"), std::string::npos) << name;
}

}  // namespace
}  // namespace imscmtest
