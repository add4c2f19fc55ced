/*
 * Server side of the base interface: decodes an incoming transaction, calls the implementation and
 * writes the reply. onTransact passes unknown codes to BHwBinder, checks the direction and
 * dispatches to a static handler, which checks the interface token, reads the arguments and traces
 * the call. Ping and debug info are answered by the stub itself; the other handlers forward to
 * _hidl_mImpl. Methods with results go through withReplyCallback, which builds and sends the reply
 * from within the result callback. A handler's reply starts with a Status, which the proxy reads
 * first.
 */
#include <android/hidl/base/1.0/BnHwBase.h>

#define LOG_TAG "android.hidl.base@1.0::Base"

#include <unistd.h>

#include <cutils/trace.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/Static.h>
#include <log/log.h>

#include "BaseWire.h"

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Parcel;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;

// The base interface's own stub takes its settings from the registries. A derived stub (the
// three-argument form) sets its own, as its generation of generated code decides: the older one
// takes no security-context setting.
BnHwBase::BnHwBase(const sp<IBase>& _hidl_impl)
    : BnHwBase(_hidl_impl, "android.hidl.base@1.0", "IBase") {
    // The delegated constructor has already stored the implementation; its raw address is the key
    // here, so an entry must be registered before the stub is built. A later change in the map
    // does not reach this stub.
    auto prio = ::android::hardware::details::gServicePrioMap.get(_hidl_impl.get());
    mSchedPolicy = prio.sched_policy;
    mSchedPriority = prio.prio;
    setRequestingSid(::android::hardware::details::gServiceSidMap.get(_hidl_impl.get()));
}

BnHwBase::BnHwBase(const sp<IBase>& _hidl_impl, const std::string& HidlInstrumentor_package,
                   const std::string& HidlInstrumentor_interface)
    : ::android::hardware::details::HidlInstrumentor(HidlInstrumentor_package,
                                                     HidlInstrumentor_interface),
      _hidl_mImpl(_hidl_impl) {}

BnHwBase::~BnHwBase() = default;

namespace {

// Codes whose caller waits for no reply. onTransact demands an exact match with the request's
// flag.
bool isOneway(uint32_t code) {
    return code == kSetHALInstrumentationCode || code == kNotifySyspropsChangedCode;
}

// Separates the codes handled here from the rest. A code added to the dispatch switch must be
// listed here too, or it goes to BHwBinder and its case is never reached.
bool isBaseCode(uint32_t code) {
    switch (code) {
        case kInterfaceChainCode:
        case kDebugCode:
        case kInterfaceDescriptorCode:
        case kGetHashChainCode:
        case kSetHALInstrumentationCode:
        case kLinkToDeathCode:
        case kPingCode:
        case kGetDebugInfoCode:
        case kNotifySyspropsChangedCode:
        case kUnlinkToDeathCode:
            return true;
    }
    return false;
}

// Runs the implementation's result-callback method and enforces that it calls back once.
template <typename Invoke>
status_t withReplyCallback(const char* method, Parcel* reply,
                           const ::android::hardware::IBinder::TransactCallback& cb,
                           Invoke invoke) {
    // Shared with onResult by reference, which works as long as the implementation calls back
    // before its method returns.
    bool called = false;
    status_t result = ::android::OK;
    // writeResults is a closure that already holds the typed results, so this code is the same for
    // strings, vectors and DebugInfo.
    auto onResult = [&](auto writeResults) {
        if (called) {
            LOG_ALWAYS_FATAL("%s: _hidl_cb called a second time, but must be called once.", method);
        }
        called = true;
        // The Status goes first, then the results, in the order the proxy's call() reads them. If
        // the Status cannot be written, the results are skipped.
        result = ::android::hardware::writeToParcel(Status::ok(), reply);
        if (result == ::android::OK)
            result = writeResults();
        // Closes the trace section the handler opened just before withReplyCallback, so time the
        // implementation spends after calling back is not counted in it.
        atrace_end(ATRACE_TAG_HAL);
        // Replies while the results are still alive: an implementation may pass a temporary, as in
        // cb({a, b}), that is gone once the callback returns.
        if (cb)
            cb(*reply);
    };
    Return<void> ret = invoke(onResult);
    ret.assertOk();
    if (!called)
        LOG_ALWAYS_FATAL("%s: _hidl_cb not called, but must be called once.", method);
    return result;
}

}  // namespace

::android::status_t BnHwBase::onTransact(uint32_t _hidl_code, const Parcel& _hidl_data,
                                         Parcel* _hidl_reply, uint32_t _hidl_flags,
                                         TransactCallback _hidl_cb) {
    // Derived or unknown codes leave before the direction check, which covers just the base codes.
    if (!isBaseCode(_hidl_code)) {
        return BHwBinder::onTransact(_hidl_code, _hidl_data, _hidl_reply, _hidl_flags, _hidl_cb);
    }
    // Bit 0 of the flags marks a oneway request. A two-way notifySyspropsChanged or a oneway ping
    // is refused with UNKNOWN_ERROR before its handler runs.
    const bool oneway = (_hidl_flags & 1u) != 0;
    if (oneway != isOneway(_hidl_code))
        return ::android::UNKNOWN_ERROR;
    ::android::status_t err = ::android::OK;
    switch (_hidl_code) {
        case kInterfaceChainCode:
            err = _hidl_interfaceChain(this, _hidl_data, _hidl_reply, _hidl_cb);
            break;
        case kDebugCode:
            err = _hidl_debug(this, _hidl_data, _hidl_reply, _hidl_cb);
            break;
        case kInterfaceDescriptorCode:
            err = _hidl_interfaceDescriptor(this, _hidl_data, _hidl_reply, _hidl_cb);
            break;
        case kGetHashChainCode:
            err = _hidl_getHashChain(this, _hidl_data, _hidl_reply, _hidl_cb);
            break;
        case kSetHALInstrumentationCode:
            // Rereads the instrumentation switch of this stub; the request is not examined for a
            // token.
            configureInstrumentation();
            break;
        // Accepted with OK and an empty reply; death links are kept on the client's side by
        // BpHwBase.
        case kLinkToDeathCode:
        case kUnlinkToDeathCode:
            break;
        case kPingCode:
            err = _hidl_ping(this, _hidl_data, _hidl_reply, _hidl_cb);
            break;
        case kGetDebugInfoCode:
            err = _hidl_getDebugInfo(this, _hidl_data, _hidl_reply, _hidl_cb);
            break;
        case kNotifySyspropsChangedCode:
            err = _hidl_notifySyspropsChanged(this, _hidl_data, _hidl_reply, _hidl_cb);
            break;
    }
    // Turns an unexpected null into a normal reply whose Status carries EX_NULL_POINTER, so the
    // client sees an exception and not a transport failure. err then holds the result of that
    // write.
    if (err == ::android::UNEXPECTED_NULL) {
        err = ::android::hardware::writeToParcel(Status::fromExceptionCode(Status::EX_NULL_POINTER),
                                                 _hidl_reply);
    }
    return err;
}

::android::status_t BnHwBase::_hidl_interfaceChain(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                                   Parcel* _hidl_reply, TransactCallback _hidl_cb) {
    // Checked before the trace begins: an early return after atrace_begin would leave the section
    // open.
    if (!_hidl_data.enforceInterface(IBase::descriptor))
        return ::android::BAD_TYPE;
    atrace_begin(ATRACE_TAG_HAL, "HIDL::IBase::interfaceChain::server");
    return withReplyCallback("interfaceChain", _hidl_reply, _hidl_cb, [&](auto onResult) {
        // Two nested callbacks: the outer one receives the chain, the inner one writes it once
        // onResult has put the Status in place.
        return _hidl_this->_hidl_mImpl->interfaceChain([&](const hidl_vec<hidl_string>& chain) {
            onResult([&] {
                return ::android::hardware::details::writeStringVector(chain, _hidl_reply);
            });
        });
    });
}

::android::status_t BnHwBase::_hidl_debug(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                          Parcel* _hidl_reply, TransactCallback) {
    if (!_hidl_data.enforceInterface(IBase::descriptor))
        return ::android::BAD_TYPE;
    const native_handle_t* fd = nullptr;
    ::android::status_t err = _hidl_data.readNullableNativeHandleNoDup(&fd);
    if (err != ::android::OK)
        return err;
    const hidl_vec<hidl_string>* options = nullptr;
    err = ::android::hardware::details::readStringVector(_hidl_data, &options);
    if (err != ::android::OK)
        return err;
    atrace_begin(ATRACE_TAG_HAL, "HIDL::IBase::debug::server");
    // hidl_handle(fd) does not own the descriptors. They are closed with the request, so an
    // implementation that needs one after debug returns must duplicate it.
    _hidl_this->_hidl_mImpl->debug(hidl_handle(fd), *options);
    atrace_end(ATRACE_TAG_HAL);
    return ::android::hardware::writeToParcel(Status::ok(), _hidl_reply);
}

::android::status_t BnHwBase::_hidl_interfaceDescriptor(BnHwBase* _hidl_this,
                                                        const Parcel& _hidl_data,
                                                        Parcel* _hidl_reply,
                                                        TransactCallback _hidl_cb) {
    if (!_hidl_data.enforceInterface(IBase::descriptor))
        return ::android::BAD_TYPE;
    atrace_begin(ATRACE_TAG_HAL, "HIDL::IBase::interfaceDescriptor::server");
    return withReplyCallback("interfaceDescriptor", _hidl_reply, _hidl_cb, [&](auto onResult) {
        return _hidl_this->_hidl_mImpl->interfaceDescriptor([&](const hidl_string& d) {
            onResult([&] { return ::android::hardware::details::writeString(d, _hidl_reply); });
        });
    });
}

::android::status_t BnHwBase::_hidl_getHashChain(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                                 Parcel* _hidl_reply, TransactCallback _hidl_cb) {
    if (!_hidl_data.enforceInterface(IBase::descriptor))
        return ::android::BAD_TYPE;
    atrace_begin(ATRACE_TAG_HAL, "HIDL::IBase::getHashChain::server");
    return withReplyCallback("getHashChain", _hidl_reply, _hidl_cb, [&](auto onResult) {
        return _hidl_this->_hidl_mImpl->getHashChain(
            [&](const hidl_vec<::android::hardware::hidl_array<uint8_t, 32>>& chain) {
                onResult([&] {
                    return ::android::hardware::details::writeHashChain(chain, _hidl_reply);
                });
            });
    });
}

::android::status_t BnHwBase::_hidl_ping(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                         Parcel* _hidl_reply, TransactCallback) {
    if (!_hidl_data.enforceInterface(IBase::descriptor))
        return ::android::BAD_TYPE;
    atrace_begin(ATRACE_TAG_HAL, "HIDL::IBase::ping::server");
    // Answered by the stub, so a ping shows that the serving process responds without running
    // implementation code.
    _hidl_this->ping();
    atrace_end(ATRACE_TAG_HAL);
    return ::android::hardware::writeToParcel(Status::ok(), _hidl_reply);
}

::android::status_t BnHwBase::_hidl_getDebugInfo(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                                 Parcel* _hidl_reply, TransactCallback _hidl_cb) {
    if (!_hidl_data.enforceInterface(IBase::descriptor))
        return ::android::BAD_TYPE;
    atrace_begin(ATRACE_TAG_HAL, "HIDL::IBase::getDebugInfo::server");
    return withReplyCallback("getDebugInfo", _hidl_reply, _hidl_cb, [&](auto onResult) {
        return _hidl_this->getDebugInfo([&](const DebugInfo& info) {
            onResult(
                [&] { return ::android::hardware::details::writeDebugInfo(info, _hidl_reply); });
        });
    });
}

::android::status_t BnHwBase::_hidl_notifySyspropsChanged(BnHwBase* _hidl_this,
                                                          const Parcel& _hidl_data,
                                                          Parcel* _hidl_reply, TransactCallback) {
    if (!_hidl_data.enforceInterface(IBase::descriptor))
        return ::android::BAD_TYPE;
    atrace_begin(ATRACE_TAG_HAL, "HIDL::IBase::notifySyspropsChanged::server");
    _hidl_this->_hidl_mImpl->notifySyspropsChanged();
    atrace_end(ATRACE_TAG_HAL);
    return ::android::hardware::writeToParcel(Status::ok(), _hidl_reply);
}

Return<void> BnHwBase::ping() {
    return Void();
}

Return<void> BnHwBase::getDebugInfo(IBase::getDebugInfo_cb _hidl_cb) {
    DebugInfo info{};
    const bool debuggable = ::android::hardware::details::debuggable();
    // Process id and stub address are given out only when the system is debuggable; otherwise they
    // are -1 and 0, while arch is filled in regardless.
    info.pid = debuggable ? getpid() : -1;
    info.ptr = debuggable ? reinterpret_cast<uint64_t>(this) : 0;
    info.arch = kBuildArchitecture;
    _hidl_cb(info);
    return Void();
}

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
