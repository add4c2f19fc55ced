// Random requests to the four 1.1 stubs and, through them, to the 1.0 routines of the inherited
// codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <hidltest/StubFuzz.h>

#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCMConnection.h>
#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCMConnectionListener.h>
#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCmService.h>
#include <com/velmarin/orv/imscmservice/1.1/BnHwImsCmServiceListener.h>

namespace {

namespace V1_0 = ::com::velmarin::orv::imscmservice::V1_0;
namespace V1_1 = ::com::velmarin::orv::imscmservice::V1_1;
using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
using V1_0::IMSCM_STATUSCODE;

// Every implementation reads every argument, so that a bad read shows up under the sanitizers.
volatile size_t gSink;

// Builds the text form of a 1.0 value, which makes toString go through its contents, and adds the
// length to a volatile so the compiler can't drop the work. The call is qualified with V1_0, so
// 1.1 types need an overload of their own.
template <typename T>
void use(const T& v) {
    gSink = gSink + V1_0::toString(v).size();
}
// A non-template wins over the template on an exact match. Without it a 1.1 record would select
// the template, whose qualified call looks for toString in the 1.0 namespace alone.
void use(const V1_1::IMSCM_CONFIG_DATA& v) {
    gSink = gSink + V1_1::toString(v).size();
}
// Copying into a std::string reads the characters themselves; size() on the hidl_string would read
// just the stored length.
void use(const hidl_string& s) {
    gSink = gSink + std::string(s).size();
}

// The status methods below answer success whatever they were given, so the outcome of a request
// doesn't depend on the values in it.
IMSCM_STATUSCODE ok() {
    return IMSCM_STATUSCODE::IMSCM_SUCCESS;
}

// Answers ten 1.0 methods and four 1.1 methods from one object. It keeps neither listeners nor
// connections, so between inputs nothing but the running sum in gSink changes here.
struct FuzzService : public V1_1::IImsCmService {
    Return<IMSCM_STATUSCODE> InitializeService(const hidl_string& s,
                                               const sp<V1_0::IImsCmServiceListener>&,
                                               uint32_t) override {
        use(s);
        return ok();
    }
    Return<IMSCM_STATUSCODE> addListener(uint64_t, const sp<V1_0::IImsCmServiceListener>&) override {
        return ok();
    }
    Return<IMSCM_STATUSCODE> removeListener(uint64_t,
                                            const sp<V1_0::IImsCmServiceListener>&) override {
        return ok();
    }
    // The listener is ignored and the answer is a null connection, so an input creates no
    // connection object that would outlive it.
    Return<sp<V1_0::IImsCMConnection>> createConnection(uint64_t,
                                                        const sp<V1_0::IImsCMConnectionListener>&,
                                                        const hidl_string& uri) override {
        use(uri);
        return sp<V1_0::IImsCMConnection>(nullptr);
    }
    Return<IMSCM_STATUSCODE> closeConnection(uint64_t, const sp<V1_0::IImsCMConnection>&) override {
        return ok();
    }
    // The enum comes from the request as a plain number and may match no named value; turning it
    // into text exercises that case too.
    Return<IMSCM_STATUSCODE> getConfiguration(uint64_t, V1_0::IMSCM_ConfigType t,
                                              uint32_t) override {
        gSink = gSink + V1_0::toString(t).size();
        return ok();
    }
    Return<IMSCM_STATUSCODE> triggerRegistration(uint64_t, uint32_t) override { return ok(); }
    Return<IMSCM_STATUSCODE> triggerDeRegistration(uint64_t, uint32_t) override { return ok(); }
    Return<IMSCM_STATUSCODE> closeService(uint64_t) override { return ok(); }
    Return<IMSCM_STATUSCODE> methodResponse(uint64_t, const hidl_string& m, uint16_t,
                                            uint32_t) override {
        use(m);
        return ok();
    }
    Return<IMSCM_STATUSCODE> InitializeService_1_1(const hidl_string& s,
                                                   const sp<V1_1::IImsCmServiceListener>&,
                                                   uint32_t) override {
        use(s);
        return ok();
    }
    Return<IMSCM_STATUSCODE> addListener_1_1(uint64_t,
                                             const sp<V1_1::IImsCmServiceListener>&) override {
        return ok();
    }
    Return<IMSCM_STATUSCODE> removeListener_1_1(uint64_t,
                                                const sp<V1_1::IImsCmServiceListener>&) override {
        return ok();
    }
    // Calls the 1.1 toString directly, because use() would send this 1.1 enum to the 1.0
    // functions.
    Return<IMSCM_STATUSCODE> triggerACSRequest(uint64_t, V1_1::IMSCM_AUTOCONFIG_TRIGGER_REASON r,
                                               uint32_t) override {
        gSink = gSink + V1_1::toString(r).size();
        return ok();
    }
};

// Four 1.0 callbacks and two 1.1 callbacks, none of which returns a value.
struct FuzzListener : public V1_1::IImsCmServiceListener {
    Return<void> onServiceReady(uint64_t, uint32_t, V1_0::IMSCM_STATUS s) override {
        gSink = gSink + V1_0::toString(s).size();
        return Void();
    }
    Return<void> onStatusChange(V1_0::IMSCM_STATUS) override { return Void(); }
    // The 1.0 record goes to the template.
    Return<void> onConfigurationChange(const V1_0::IMSCM_CONFIG_DATA& c, uint32_t) override {
        use(c);
        return Void();
    }
    Return<void> onCommandStatus(uint32_t, IMSCM_STATUSCODE) override { return Void(); }
    // The 1.1 record picks the non-template overload, so the fields of the newer layout are read
    // as well.
    Return<void> onConfigurationChange_1_1(const V1_1::IMSCM_CONFIG_DATA& c, uint32_t) override {
        use(c);
        return Void();
    }
    Return<void> onAcsConnectionStatusChange(V1_1::IMSCM_AUTOCONFIG_REQUEST_STATUS s,
                                             uint32_t) override {
        gSink = gSink + V1_1::toString(s).size();
        return Void();
    }
};

// Six methods, all with 1.0 argument types, so the template and the string overload of use() cover
// what is read here.
struct FuzzConnection : public V1_1::IImsCMConnection {
    Return<IMSCM_STATUSCODE> addListener(const sp<V1_0::IImsCMConnectionListener>&) override {
        return ok();
    }
    Return<IMSCM_STATUSCODE> removeListener(const sp<V1_0::IImsCMConnectionListener>&) override {
        return ok();
    }
    Return<IMSCM_STATUSCODE> sendMessage(const V1_0::IMSCM_CONN_MESSAGE& m, uint32_t) override {
        use(m);
        return ok();
    }
    Return<IMSCM_STATUSCODE> closeTransaction(const hidl_string& s, uint32_t) override {
        use(s);
        return ok();
    }
    Return<IMSCM_STATUSCODE> closeAllTransactions(uint32_t) override { return ok(); }
    Return<IMSCM_STATUSCODE> setStatus(const hidl_string& s, uint32_t) override {
        use(s);
        return ok();
    }
};

// Three callbacks; the two that take records read them in full through use().
struct FuzzConnectionListener : public V1_1::IImsCMConnectionListener {
    Return<void> onEventReceived(const V1_0::IMSCM_CONNECTION_EVENT_DATA& e) override {
        use(e);
        return Void();
    }
    Return<void> handleIncomingMessage(const V1_0::IMSCM_CONN_INCOMING_MESSAGE& m) override {
        use(m);
        return Void();
    }
    Return<void> onCommandStatus(IMSCM_STATUSCODE, uint32_t) override { return Void(); }
};

}  // namespace

// The first byte's top two bits pick the stub; the stub's frame picks the code from it too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The switch below reads data[0], so an empty input has to stop here. A single byte is turned
    // away too, as nothing would follow the selector.
    if (size < 2)
        return 0;
    // Function statics are built on the first input that is long enough and then reused, which
    // spares later inputs the construction.
    static sp<V1_1::BnHwImsCmService> service = new V1_1::BnHwImsCmService(new FuzzService);
    static sp<V1_1::BnHwImsCmServiceListener> listener =
        new V1_1::BnHwImsCmServiceListener(new FuzzListener);
    static sp<V1_1::BnHwImsCMConnection> connection =
        new V1_1::BnHwImsCMConnection(new FuzzConnection);
    static sp<V1_1::BnHwImsCMConnectionListener> connListener =
        new V1_1::BnHwImsCMConnectionListener(new FuzzConnectionListener);
    // Each count equals the number of methods the matching implementation overrides: 10 + 4 for
    // the service, 4 + 2 for its listener, 6 for the connection and 3 for its listener. Keep them
    // in step when an interface gains a method.
    static const std::vector<uint32_t> serviceCodes = hidltest::fuzzCodes(14);
    static const std::vector<uint32_t> listenerCodes = hidltest::fuzzCodes(6);
    static const std::vector<uint32_t> connectionCodes = hidltest::fuzzCodes(6);
    static const std::vector<uint32_t> connListenerCodes = hidltest::fuzzCodes(3);
    // A byte shifted right by six gives 0 to 3. For example 0x85 gives 2 and goes to the
    // connection stub, while 0x3F gives 0 and goes to the service.
    switch (data[0] >> 6) {
        case 0:
            // The whole input is passed on, first byte included, since that byte also takes part
            // in choosing the code.
            hidltest::fuzzStub(*service, serviceCodes, data, size);
            break;
        case 1:
            hidltest::fuzzStub(*listener, listenerCodes, data, size);
            break;
        case 2:
            hidltest::fuzzStub(*connection, connectionCodes, data, size);
            break;
        // Reached for the value 3 alone, that is for first bytes from 0xC0 up.
        default:
            hidltest::fuzzStub(*connListener, connListenerCodes, data, size);
            break;
    }
    return 0;
}
