// Implementations of the four IMS connection-manager interfaces, in version 1.1 and in version
// 1.0 only, whose answers are functions of their arguments and which record every callback as a
// line of text, so that a test can tell what crossed and in which order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <com/velmarin/orv/imscmservice/1.0/IImsCMConnection.h>
#include <com/velmarin/orv/imscmservice/1.0/IImsCMConnectionListener.h>
#include <com/velmarin/orv/imscmservice/1.0/IImsCmService.h>
#include <com/velmarin/orv/imscmservice/1.0/IImsCmServiceListener.h>
#include <com/velmarin/orv/imscmservice/1.1/IImsCMConnection.h>
#include <com/velmarin/orv/imscmservice/1.1/IImsCMConnectionListener.h>
#include <com/velmarin/orv/imscmservice/1.1/IImsCmService.h>
#include <com/velmarin/orv/imscmservice/1.1/IImsCmServiceListener.h>

namespace imscmtest {

namespace V1_0 = ::com::velmarin::orv::imscmservice::V1_0;
namespace V1_1 = ::com::velmarin::orv::imscmservice::V1_1;

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using V1_0::IMSCM_STATUSCODE;

// Lines of text in arrival order, with a bounded wait for a number of them. A held recorder
// blocks the thread that records until release(): a passthrough wrapper's worker stops there.
class Recorder {
  public:
    // Makes the line visible before it may block, so a test can wait for the line and know that
    // the thread has arrived. When nothing is held, the predicate is true at once and the call
    // returns without delay.
    void add(std::string line) {
        std::unique_lock<std::mutex> lock(mMutex);
        mLines.push_back(std::move(line));
        mChanged.notify_all();
        // Waiting gives up the lock, so waitFor, lines and release still work while a thread is
        // held. The limit of 60 seconds keeps a test that fails before release() from hanging for
        // good.
        mChanged.wait_for(lock, std::chrono::seconds(60), [this] { return !mHold; });
    }
    // Counts lines from the recorder's creation, so later waits must ask for the running total:
    // after waitFor(2), one more callback needs waitFor(3). Returns false after 20 seconds, and
    // true at once if enough lines are there already.
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(20), [&] { return mLines.size() >= n; });
    }
    // Returns a copy, which stays unchanged while other threads go on adding.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    // Affects lines added from now on. There is no notification, as nobody waits for the flag to
    // become true.
    void hold() {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = false;
        // Wakes the threads blocked in add(), which then find the flag cleared.
        mChanged.notify_all();
    }

  private:
    // Guards both the lines and the hold flag.
    std::mutex mMutex;
    // Shared by two kinds of waiter, those counting lines and those held, hence notify_all: waking
    // a single thread might pick one whose condition hasn't changed.
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
    bool mHold = false;
};

// Widens its argument to 64 bits, so 16-bit, 32-bit and 64-bit values print alike as plain
// decimals.
inline std::string num(uint64_t v) {
    return std::to_string(v);
}

// Records the version 1.0 callbacks of either listener version.
template <typename Base>
struct ServiceListenerCalls : public Base {
    // Writes the arguments in call order, separated by spaces. Tests compare whole lines, so a
    // change of format here breaks their expectations.
    Return<void> onServiceReady(uint64_t cm, uint32_t userdata, V1_0::IMSCM_STATUS s) override {
        calls.add("onServiceReady " + num(cm) + " " + num(userdata) + " " + V1_0::toString(s));
        return Void();
    }
    Return<void> onStatusChange(V1_0::IMSCM_STATUS s) override {
        calls.add("onStatusChange " + V1_0::toString(s));
        return Void();
    }
    // The full text of the record goes into the line, so one comparison checks every field that
    // toString prints.
    Return<void> onConfigurationChange(const V1_0::IMSCM_CONFIG_DATA& c,
                                       uint32_t userdata) override {
        calls.add("onConfigurationChange " + V1_0::toString(c) + " " + num(userdata));
        return Void();
    }
    // User data first, then status, following this interface's argument order.
    Return<void> onCommandStatus(uint32_t userdata, IMSCM_STATUSCODE s) override {
        calls.add("onCommandStatus " + num(userdata) + " " + V1_0::toString(s));
        return Void();
    }
    // Public so that tests can hold, release and read it directly.
    Recorder calls;
};

using TestServiceListener10 = ServiceListenerCalls<V1_0::IImsCmServiceListener>;

// Inherits the recording of the 1.0 callbacks and adds the two that came with 1.1.
struct TestServiceListener11 final : public ServiceListenerCalls<V1_1::IImsCmServiceListener> {
    Return<void> onConfigurationChange_1_1(const V1_1::IMSCM_CONFIG_DATA& c,
                                           uint32_t userdata) override {
        // Stored before the line is added: a test that has waited for the line may then read
        // lastConfig. The other order would let it see the previous record.
        lastConfig = c;
        calls.add("onConfigurationChange_1_1 " + num(userdata));
        return Void();
    }
    Return<void> onAcsConnectionStatusChange(V1_1::IMSCM_AUTOCONFIG_REQUEST_STATUS s,
                                             uint32_t userdata) override {
        calls.add("onAcsConnectionStatusChange " + V1_1::toString(s) + " " + num(userdata));
        return Void();
    }
    // Holds the latest record only, and starts out zeroed and empty.
    V1_1::IMSCM_CONFIG_DATA lastConfig{};
};

// A 1.1 listener that names a descriptor no library registered a stub or wrapper factory for.
struct UnknownServiceListener final : public ServiceListenerCalls<V1_1::IImsCmServiceListener> {
    // The 1.1 callbacks are defined because the class couldn't be instantiated without them.
    // Unlike the inherited ones they leave no line.
    Return<void> onConfigurationChange_1_1(const V1_1::IMSCM_CONFIG_DATA&, uint32_t) override {
        return Void();
    }
    Return<void> onAcsConnectionStatusChange(V1_1::IMSCM_AUTOCONFIG_REQUEST_STATUS,
                                             uint32_t) override {
        return Void();
    }
    // HIDL returns a string through a callback, and this name is what a wrapper or stub is looked
    // up by.
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb("com.velmarin.orv.imscmservice@1.1::IUnknown");
        return Void();
    }
};

// One template serves both versions because it overrides nothing beyond the 1.0 callbacks, as the
// two aliases below show.
template <typename Base>
struct ConnectionListenerCalls : public Base {
    Return<void> onEventReceived(const V1_0::IMSCM_CONNECTION_EVENT_DATA& e) override {
        calls.add("onEventReceived " + V1_0::toString(e));
        return Void();
    }
    // Bytes and address both appear in the line: three bytes 1, 2, 3 print as [3]{1, 2, 3}.
    Return<void> handleIncomingMessage(const V1_0::IMSCM_CONN_INCOMING_MESSAGE& m) override {
        calls.add("handleIncomingMessage " + V1_0::toString(m));
        return Void();
    }
    // Status first, then user data, the reverse of the service listener's order.
    Return<void> onCommandStatus(IMSCM_STATUSCODE s, uint32_t userdata) override {
        calls.add("onCommandStatus " + V1_0::toString(s) + " " + num(userdata));
        return Void();
    }
    Recorder calls;
};

using TestConnectionListener10 = ConnectionListenerCalls<V1_0::IImsCMConnectionListener>;
using TestConnectionListener11 = ConnectionListenerCalls<V1_1::IImsCMConnectionListener>;

// A connection that tells its listeners of every message sent through it.
template <typename Base>
struct ConnectionCalls : public Base {
    // Inside the parentheses uri means the parameter, which hides the member of the same name.
    explicit ConnectionCalls(std::string uri) : uri(std::move(uri)) {}
    // Refuses null, so the list holds real listeners only. A listener added twice is stored twice
    // and gets each message twice. The callback runs with the mutex held, so on this thread it
    // must not add or remove listeners or send a message.
    Return<IMSCM_STATUSCODE> addListener(const sp<V1_0::IImsCMConnectionListener>& l) override {
        if (l == nullptr)
            return IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER;
        std::lock_guard<std::mutex> lock(mutex);
        listeners.push_back(l);
        V1_0::IMSCM_CONNECTION_EVENT_DATA e{};
        e.eEvent = V1_0::IMSCM_CONNECTION_EVENT::IMSCM_CONNECTION_REGISTERED;
        // Puts the connection's own URI into the event, so a test can tell which connection
        // greeted the listener.
        e.featureTag = uri;
        l->onEventReceived(e);
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }
    // Removes the first match and stops; a listener added twice has to be removed twice. Null is
    // never in the list and so ends in the failure answer.
    Return<IMSCM_STATUSCODE> removeListener(const sp<V1_0::IImsCMConnectionListener>& l) override {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = listeners.begin(); it != listeners.end(); ++it) {
            // Compares object pointers, so a listener arriving through a fresh wrapper doesn't
            // match the one stored earlier.
            if (*it == l) {
                // Erasing invalidates the iterator, which is why the method returns straight away.
                listeners.erase(it);
                return IMSCM_STATUSCODE::IMSCM_SUCCESS;
            }
        }
        return IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER;
    }
    // Echoes the message to every listener, then reports the command's status.
    Return<IMSCM_STATUSCODE> sendMessage(const V1_0::IMSCM_CONN_MESSAGE& m,
                                         uint32_t userdata) override {
        // Held for the whole loop, so the list can't change between two listeners and two messages
        // can't interleave.
        std::lock_guard<std::mutex> lock(mutex);
        V1_0::IMSCM_CONN_INCOMING_MESSAGE in{};
        in.message = m.message;
        // Sends the outbound proxy back as the sender's address, to show that a second field of
        // the message crossed as well.
        in.recvdAddr = m.outboundProxy;
        // Each listener gets the message and then the status before the next listener gets
        // anything.
        for (const auto& l : listeners) {
            l->handleIncomingMessage(in);
            l->onCommandStatus(IMSCM_STATUSCODE::IMSCM_SUCCESS, userdata);
        }
        // An empty call id changes the return value alone; the listeners have been told of success
        // by then.
        return m.callId.size() == 0 ? IMSCM_STATUSCODE::IMSCM_INVALID_PARAM
                                    : IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }
    Return<IMSCM_STATUSCODE> closeTransaction(const hidl_string& callId,
                                              uint32_t userdata) override {
        // Needs both the URI as call id and a nonzero user data, so losing either argument turns
        // the answer into a failure.
        return callId == uri && userdata != 0 ? IMSCM_STATUSCODE::IMSCM_SUCCESS
                                              : IMSCM_STATUSCODE::IMSCM_FAILURE;
    }
    Return<IMSCM_STATUSCODE> closeAllTransactions(uint32_t userdata) override {
        // Lets the caller choose the answer among the values 0 to 5: a user data of 6 gives 0, and
        // 11 gives 5.
        return static_cast<IMSCM_STATUSCODE>(userdata % 6);
    }
    Return<IMSCM_STATUSCODE> setStatus(const hidl_string& featureTag, uint32_t status) override {
        // Links the two arguments: a tag of four characters succeeds with status 4 and fails with
        // 5.
        return featureTag.size() == status ? IMSCM_STATUSCODE::IMSCM_SUCCESS
                                           : IMSCM_STATUSCODE::IMSCM_INVALID_PARAM;
    }
    // Set in the constructor and not changed afterwards here, so it is read without the mutex.
    std::string uri;
    // Guards the list of listeners.
    std::mutex mutex;
    std::vector<sp<V1_0::IImsCMConnectionListener>> listeners;
};

using TestConnection10 = ConnectionCalls<V1_0::IImsCMConnection>;
using TestConnection11 = ConnectionCalls<V1_1::IImsCMConnection>;

// A configuration whose every string names its field and carries a mark, so that a test can
// find where each one went (or did not go).
inline V1_0::VIMSCM_USER_CONFIG sampleUserConfig(const std::string& mark) {
    // Starts from zeroes and empty strings, then gives the numbers different values so that
    // swapped fields show.
    V1_0::VIMSCM_USER_CONFIG u{};
    u.iUEClientPort = 5060;
    u.iUEServerPort = 5061;
    // The sum is a temporary; assigning it to a hidl_string copies the text, so the record owns
    // its strings.
    u.pAssociatedUri = "uri-" + mark;
    u.pUEPublicIPAddress = "ip-" + mark;
    u.iUEPublicPort = 40000;
    u.pSipPublicUserId = "public-" + mark;
    u.pSipPrivateUserId = "private-" + mark;
    u.pSipHomeDomain = "domain-" + mark;
    u.pUEPubGruu = "gruu-" + mark;
    u.pLocalHostIPAddress = "local-" + mark;
    u.iIpType = 6;
    u.pImei = "imei-" + mark;
    u.iUEOldSAClientPort = 40001;
    return u;
}

// The ports carry on from those in the user configuration, 5060 and 5061, so no port number occurs
// twice in the record.
inline V1_1::IMSCM_CONFIG_DATA sampleConfig11(const std::string& mark) {
    V1_1::IMSCM_CONFIG_DATA c{};
    c.userConfig = sampleUserConfig(mark);
    auto& d = c.deviceConfig;
    // The flags mix true and false, so a record of equal flags or a shift by one place would not
    // compare equal.
    d.bUEBehindNAT = true;
    d.bIpSecEnabled = false;
    d.bCompactFormEnabled = true;
    d.bKeepAliveEnableStatus = true;
    d.bGruuEnabled = false;
    d.pStrSipOutBoundProxyName = "proxy-" + mark;
    d.iSipOutBoundProxyPort = 5062;
    d.iPCSCFClientPort = 5063;
    d.iPCSCFServerPort = 5064;
    d.pArrAuthChallenge = "challenge-" + mark;
    d.pArrNC = "nc-" + mark;
    d.pServiceRoute = "route-" + mark;
    d.pSecurityVerify = "verify-" + mark;
    d.iPCSCFOldSAClientPort = 5065;
    d.iTCPThresholdValue = 1300;
    d.sPANI = "pani-" + mark;
    d.sPATH = "path-" + mark;
    // This string and sPLANI have no counterpart in sampleConfig10, which copies the fields up to
    // sPATH.
    d.sUriUserPart = "user-part-" + mark;
    d.sPLANI = "plani-" + mark;
    // The automatic configuration still uses the 1.0 type inside the 1.1 record.
    c.autoConfig.autoConfigRequestType = V1_0::IMSCM_AUTOCONFIG_TYPE::IMSCM_AUTOCONFIG_ERROR;
    c.autoConfig.autoConfigXml = "xml-" + mark;
    return c;
}

// Derived from the 1.1 sample, so for the same mark both records agree in every field they share.
inline V1_0::IMSCM_CONFIG_DATA sampleConfig10(const std::string& mark) {
    V1_1::IMSCM_CONFIG_DATA c = sampleConfig11(mark);
    V1_0::IMSCM_CONFIG_DATA o{};
    // Assigned whole because both versions use the same 1.0 type here; the device configuration
    // differs and is copied field by field.
    o.userConfig = c.userConfig;
    const auto& d = c.deviceConfig;
    auto& e = o.deviceConfig;
    e.bUEBehindNAT = d.bUEBehindNAT;
    e.bIpSecEnabled = d.bIpSecEnabled;
    e.bCompactFormEnabled = d.bCompactFormEnabled;
    e.bKeepAliveEnableStatus = d.bKeepAliveEnableStatus;
    e.bGruuEnabled = d.bGruuEnabled;
    e.pStrSipOutBoundProxyName = d.pStrSipOutBoundProxyName;
    e.iSipOutBoundProxyPort = d.iSipOutBoundProxyPort;
    e.iPCSCFClientPort = d.iPCSCFClientPort;
    e.iPCSCFServerPort = d.iPCSCFServerPort;
    e.pArrAuthChallenge = d.pArrAuthChallenge;
    e.pArrNC = d.pArrNC;
    e.pServiceRoute = d.pServiceRoute;
    e.pSecurityVerify = d.pSecurityVerify;
    e.iPCSCFOldSAClientPort = d.iPCSCFOldSAClientPort;
    e.iTCPThresholdValue = d.iTCPThresholdValue;
    e.sPANI = d.sPANI;
    e.sPATH = d.sPATH;
    o.autoConfig = c.autoConfig;
    return o;
}

// The connection-manager handle a service gives out for an ICCID.
inline uint64_t handleFor(const std::string& iccId) {
    // Lies above 32 bits, so a handle cut to 32 bits would be noticed. An ICCID of one character
    // gives 4294967297; ICCIDs of equal length share a handle.
    return 0x100000000ull + iccId.size();
}

// The version 1.0 methods of a service, for either version. Each listener it is given hears at
// once that the service is ready; the last one is kept for the later callbacks.
template <typename Base>
struct ServiceCalls : public Base {
    // The call is recorded first, so that a refused one leaves a line too. A null listener is
    // refused without touching the one already kept.
    Return<IMSCM_STATUSCODE> InitializeService(const hidl_string& iccId,
                                               const sp<V1_0::IImsCmServiceListener>& l,
                                               uint32_t userdata) override {
        calls.add("InitializeService " + std::string(iccId) + " " + num(userdata) +
                  (l == nullptr ? " null" : ""));
        if (l == nullptr)
            return IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER;
        // Kept before the callback, and the lock is free again by then, so the listener may call
        // the service from inside its callback.
        keep(l);
        l->onServiceReady(handleFor(iccId), userdata, V1_0::IMSCM_STATUS::IMSCM_STATUS_READY);
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }
    // The new listener replaces the one before it; there is a single slot, not a list.
    Return<IMSCM_STATUSCODE> addListener(uint64_t cm,
                                         const sp<V1_0::IImsCmServiceListener>& l) override {
        calls.add("addListener " + num(cm));
        if (l == nullptr)
            return IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER;
        keep(l);
        l->onStatusChange(V1_0::IMSCM_STATUS::IMSCM_STATUS_READY);
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }
    // Answers whether the listener is the one kept by the 1.0 methods. It doesn't clear the slot,
    // so that listener goes on receiving callbacks.
    Return<IMSCM_STATUSCODE> removeListener(uint64_t cm,
                                            const sp<V1_0::IImsCmServiceListener>& l) override {
        calls.add("removeListener " + num(cm));
        std::lock_guard<std::mutex> lock(mutex);
        // The null test is needed: with no listener kept, null would equal null and count as
        // known.
        bool known = l != nullptr && l == listener10;
        return known ? IMSCM_STATUSCODE::IMSCM_SUCCESS : IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER;
    }
    // Gives out a 1.1 connection even from the 1.0 service, under the 1.0 interface type. The
    // handle is recorded but not checked.
    Return<sp<V1_0::IImsCMConnection>> createConnection(
        uint64_t cm, const sp<V1_0::IImsCMConnectionListener>& l, const hidl_string& uri) override {
        calls.add("createConnection " + num(cm) + " " + std::string(uri));
        sp<TestConnection11> c = new TestConnection11(uri);
        if (l != nullptr)
            c->addListener(l);
        std::lock_guard<std::mutex> lock(mutex);
        // Remembers the newest connection alone; an earlier one can no longer be closed with
        // success.
        lastConnection = c;
        return sp<V1_0::IImsCMConnection>(c);
    }
    Return<IMSCM_STATUSCODE> closeConnection(uint64_t cm,
                                             const sp<V1_0::IImsCMConnection>& c) override {
        calls.add("closeConnection " + num(cm));
        std::lock_guard<std::mutex> lock(mutex);
        // Compares pointers, so success shows that the same object found its way back. The slot
        // stays set, and closing the same connection again succeeds as well.
        return c != nullptr && c == lastConnection ? IMSCM_STATUSCODE::IMSCM_SUCCESS
                                                   : IMSCM_STATUSCODE::IMSCM_INVALID_PARAM;
    }
    // Sends the 1.0 record to the kept listener.
    Return<IMSCM_STATUSCODE> getConfiguration(uint64_t cm, V1_0::IMSCM_ConfigType type,
                                              uint32_t userdata) override {
        calls.add("getConfiguration " + num(cm) + " " + V1_0::toString(type));
        sp<V1_0::IImsCmServiceListener> l = kept();
        // Looks at the 1.0 slot: a listener given through a 1.1 method alone doesn't count and
        // leads to IMSCM_NOT_READY.
        if (l == nullptr)
            return IMSCM_STATUSCODE::IMSCM_NOT_READY;
        l->onConfigurationChange(sampleConfig10("get"), userdata);
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }
    // Succeeds with or without a listener, unlike getConfiguration. The user data doesn't appear
    // in the recorded line but reaches the listener.
    Return<IMSCM_STATUSCODE> triggerRegistration(uint64_t cm, uint32_t userdata) override {
        calls.add("triggerRegistration " + num(cm));
        if (sp<V1_0::IImsCmServiceListener> l = kept())
            l->onCommandStatus(userdata, IMSCM_STATUSCODE::IMSCM_SUCCESS);
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }
    // Gives a fixed answer other than success, so a test can see a refusal cross; no callback is
    // sent.
    Return<IMSCM_STATUSCODE> triggerDeRegistration(uint64_t cm, uint32_t userdata) override {
        calls.add("triggerDeRegistration " + num(cm) + " " + num(userdata));
        return IMSCM_STATUSCODE::IMSCM_NOT_ALLOWED;
    }
    Return<IMSCM_STATUSCODE> closeService(uint64_t cm) override {
        calls.add("closeService " + num(cm));
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }
    // Records every argument, as the fixed answer would not reveal a lost one.
    Return<IMSCM_STATUSCODE> methodResponse(uint64_t cm, const hidl_string& method,
                                            uint16_t responseCode, uint32_t userdata) override {
        calls.add("methodResponse " + num(cm) + " " + std::string(method) + " " +
                  num(responseCode) + " " + num(userdata));
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }

    // Holds the lock just for the assignment, which is what lets the callers above send callbacks
    // unlocked.
    void keep(const sp<V1_0::IImsCmServiceListener>& l) {
        std::lock_guard<std::mutex> lock(mutex);
        listener10 = l;
    }
    // Returns a strong pointer by value, so the listener stays alive during a callback even if
    // another thread replaces it meanwhile.
    sp<V1_0::IImsCmServiceListener> kept() {
        std::lock_guard<std::mutex> lock(mutex);
        return listener10;
    }

    Recorder calls;
    // Guards the kept listeners, including listener11 of the derived class, and lastConnection.
    // The recorder has a lock of its own.
    std::mutex mutex;
    sp<V1_0::IImsCmServiceListener> listener10;
    sp<V1_0::IImsCMConnection> lastConnection;
};

using TestService10 = ServiceCalls<V1_0::IImsCmService>;

// Adds the 1.1 methods and a second listener slot; the inherited 1.0 methods go on using
// listener10.
struct TestService11 : public ServiceCalls<V1_1::IImsCmService> {
    // Tells the listener that the service is ready, then gives it the 1.1 configuration.
    Return<IMSCM_STATUSCODE> InitializeService_1_1(const hidl_string& iccId,
                                                   const sp<V1_1::IImsCmServiceListener>& l,
                                                   uint32_t userdata) override {
        calls.add("InitializeService_1_1 " + std::string(iccId) + " " + num(userdata) +
                  (l == nullptr ? " null" : ""));
        // Runs before the null test, so a null listener empties the slot, in contrast to the 1.0
        // InitializeService.
        keep11(l);
        if (l == nullptr)
            return IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER;
        l->onServiceReady(handleFor(iccId), userdata, V1_0::IMSCM_STATUS::IMSCM_STATUS_READY);
        // Comes after the ready callback and carries the same user data, so a test can tie both to
        // one call.
        l->onConfigurationChange_1_1(sampleConfig11("init"), userdata);
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }
    Return<IMSCM_STATUSCODE> addListener_1_1(uint64_t cm,
                                             const sp<V1_1::IImsCmServiceListener>& l) override {
        calls.add("addListener_1_1 " + num(cm) + (l == nullptr ? " null" : ""));
        keep11(l);
        if (l == nullptr)
            return IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER;
        l->onStatusChange(V1_0::IMSCM_STATUS::IMSCM_STATUS_READY);
        // The number is fixed because this method has no user data to pass back.
        l->onAcsConnectionStatusChange(
            V1_1::IMSCM_AUTOCONFIG_REQUEST_STATUS::IMSCM_AUTOCONFIG_CONNECTION_ON, 77);
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }
    Return<IMSCM_STATUSCODE> removeListener_1_1(
        uint64_t cm, const sp<V1_1::IImsCmServiceListener>& l) override {
        calls.add("removeListener_1_1 " + num(cm));
        std::lock_guard<std::mutex> lock(mutex);
        // Knows listeners from the 1.1 methods alone and leaves the slot as it is.
        return l != nullptr && l == listener11 ? IMSCM_STATUSCODE::IMSCM_SUCCESS
                                               : IMSCM_STATUSCODE::IMSCM_INVALID_LISTENER;
    }
    // Known reasons succeed and the kept listener hears that the ACS connection is on.
    Return<IMSCM_STATUSCODE> triggerACSRequest(uint64_t cm,
                                               V1_1::IMSCM_AUTOCONFIG_TRIGGER_REASON reason,
                                               uint32_t userdata) override {
        calls.add("triggerACSRequest " + num(cm) + " " + V1_1::toString(reason) + " " +
                  num(userdata));
        // Reasons 0 to 6 are accepted and 7 is the first one refused. The cast is needed to
        // compare, since the enum may carry a number without a name.
        if (static_cast<uint32_t>(reason) > 6)
            return IMSCM_STATUSCODE::IMSCM_INVALID_PARAM;
        // Copied inside the inner block so that the lock is released before the callback. Without
        // a listener the request still succeeds.
        sp<V1_1::IImsCmServiceListener> l;
        {
            std::lock_guard<std::mutex> lock(mutex);
            l = listener11;
        }
        if (l != nullptr) {
            l->onAcsConnectionStatusChange(
                V1_1::IMSCM_AUTOCONFIG_REQUEST_STATUS::IMSCM_AUTOCONFIG_CONNECTION_ON, userdata);
        }
        return IMSCM_STATUSCODE::IMSCM_SUCCESS;
    }

    // Accepts null, which is how the slot is emptied.
    void keep11(const sp<V1_1::IImsCmServiceListener>& l) {
        std::lock_guard<std::mutex> lock(mutex);
        listener11 = l;
    }
    sp<V1_1::IImsCmServiceListener> listener11;
};

}  // namespace imscmtest
