/*
 * Client side of the base interface: turns a method call into a transaction on the remote binder.
 * The request methods forward to static counterparts that take an IInterface, so proxies of
 * derived interfaces can send base requests over their own binder. The statics hand call() a code,
 * a direction and two closures, one writing the arguments and one reading the results; a caller's
 * result callback runs inside the second. Death links are handled apart, with a list of recipients
 * guarded by _hidl_mMutex.
 */
#include <android/hidl/base/1.0/BpHwBase.h>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <cutils/trace.h>
#include <hwbinder/ProcessState.h>

#include "BaseWire.h"

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

using ::android::hardware::hidl_binder_death_recipient;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::IInterface;
using ::android::hardware::Parcel;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;
using ::android::hardware::details::HidlInstrumentor;

BpHwBase::BpHwBase(const sp<::android::hardware::IBinder>& _hidl_impl)
    : BpInterface<IBase>(_hidl_impl), HidlInstrumentor("android.hidl.base@1.0", "IBase") {}

namespace {

const char kNullCallback[] = "Null synchronous callback passed.";

// One call of a base method: the token, the arguments, the transaction, the Status of the reply
// and, for two-way calls, the results. Ends the trace it begins on every path.
template <typename WriteArgs, typename ReadResults>
Return<void> call(IInterface* self, const char* trace, uint32_t code, bool oneway,
                  WriteArgs writeArgs, ReadResults readResults) {
    // Begun before the token is written, so the section covers serialisation, the transaction and
    // the reading of the reply, including the caller's callback.
    atrace_begin(ATRACE_TAG_HAL, trace);
    Parcel data;
    Parcel reply;
    Status status;
    ::android::status_t err = data.writeInterfaceToken(IBase::descriptor);
    // The first failure is kept in err and the later steps are skipped, down to the single
    // conversion into a Status at the end.
    if (err == ::android::OK)
        err = writeArgs(data);
    if (err == ::android::OK) {
        // Flag 1 sends the request oneway, 0 waits for the reply.
        err = IInterface::asBinder(self)->transact(code, data, &reply, oneway ? 1u : 0u);
    }
    // A oneway reply stays unread: OK then means that the transaction was accepted, not that the
    // server handled it.
    if (err == ::android::OK && !oneway) {
        err = ::android::hardware::readFromParcel(&status, reply);
        // The transport worked but the server reported an exception, for example EX_NULL_POINTER
        // from BnHwBase. It is passed on as received, and readResults is not run.
        if (err == ::android::OK && !status.isOk()) {
            atrace_end(ATRACE_TAG_HAL);
            return status;
        }
        if (err == ::android::OK)
            err = readResults(reply);
    }
    atrace_end(ATRACE_TAG_HAL);
    if (err != ::android::OK)
        return Status::fromStatusT(err);
    return Void();
}

// Empty steps for methods without arguments or results; OK lets call() carry on.
auto noArgs = [](Parcel&) { return ::android::OK; };
auto noResults = [](const Parcel&) { return ::android::OK; };

}  // namespace

Return<void> BpHwBase::_hidl_interfaceChain(IInterface* _hidl_this, HidlInstrumentor*,
                                            interfaceChain_cb _hidl_cb) {
    // Refused before call(), so a null callback costs no transaction and leaves no trace event.
    // The other methods with results do the same.
    if (!_hidl_cb)
        return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT, kNullCallback);
    return call(_hidl_this, "HIDL::IBase::interfaceChain::client", kInterfaceChainCode, false,
                noArgs, [&](const Parcel& reply) {
                    const hidl_vec<hidl_string>* chain = nullptr;
                    ::android::status_t err =
                        ::android::hardware::details::readStringVector(reply, &chain);
                    // Runs the caller's callback while reply is still alive. chain points into
                    // that parcel, so a caller that needs the strings later must copy them.
                    if (err == ::android::OK)
                        _hidl_cb(*chain);
                    return err;
                });
}

Return<void> BpHwBase::_hidl_debug(IInterface* _hidl_this, HidlInstrumentor*, const hidl_handle& fd,
                                   const hidl_vec<hidl_string>& options) {
    return call(
        _hidl_this, "HIDL::IBase::debug::client", kDebugCode, false,
        [&](Parcel& data) {
            ::android::status_t err = data.writeNativeHandleNoDup(fd.getNativeHandle());
            // The handle must precede the options, the order in which BnHwBase::_hidl_debug reads
            // them.
            if (err == ::android::OK) {
                err = ::android::hardware::details::writeStringVector(options, &data);
            }
            return err;
        },
        noResults);
}

Return<void> BpHwBase::_hidl_interfaceDescriptor(IInterface* _hidl_this, HidlInstrumentor*,
                                                 interfaceDescriptor_cb _hidl_cb) {
    if (!_hidl_cb)
        return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT, kNullCallback);
    return call(_hidl_this, "HIDL::IBase::interfaceDescriptor::client", kInterfaceDescriptorCode,
                false, noArgs, [&](const Parcel& reply) {
                    const hidl_string* d = nullptr;
                    ::android::status_t err = ::android::hardware::details::readString(reply, &d);
                    if (err == ::android::OK)
                        _hidl_cb(*d);
                    return err;
                });
}

Return<void> BpHwBase::_hidl_getHashChain(IInterface* _hidl_this, HidlInstrumentor*,
                                          getHashChain_cb _hidl_cb) {
    if (!_hidl_cb)
        return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT, kNullCallback);
    return call(_hidl_this, "HIDL::IBase::getHashChain::client", kGetHashChainCode, false, noArgs,
                [&](const Parcel& reply) {
                    const hidl_vec<::android::hardware::hidl_array<uint8_t, 32>>* chain = nullptr;
                    ::android::status_t err =
                        ::android::hardware::details::readHashChain(reply, &chain);
                    // A reply that fails to parse is reported through err and the callback is not
                    // run.
                    if (err == ::android::OK)
                        _hidl_cb(*chain);
                    return err;
                });
}

Return<void> BpHwBase::_hidl_setHALInstrumentation(IInterface* _hidl_this, HidlInstrumentor*) {
    // Oneway, as BnHwBase requires for this code: a two-way request would be refused with
    // UNKNOWN_ERROR.
    return call(_hidl_this, "HIDL::IBase::setHALInstrumentation::client",
                kSetHALInstrumentationCode, true, noArgs, noResults);
}

Return<void> BpHwBase::_hidl_ping(IInterface* _hidl_this, HidlInstrumentor*) {
    return call(_hidl_this, "HIDL::IBase::ping::client", kPingCode, false, noArgs, noResults);
}

Return<void> BpHwBase::_hidl_getDebugInfo(IInterface* _hidl_this, HidlInstrumentor*,
                                          getDebugInfo_cb _hidl_cb) {
    if (!_hidl_cb)
        return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT, kNullCallback);
    return call(_hidl_this, "HIDL::IBase::getDebugInfo::client", kGetDebugInfoCode, false, noArgs,
                [&](const Parcel& reply) {
                    const DebugInfo* info = nullptr;
                    ::android::status_t err =
                        ::android::hardware::details::readDebugInfo(reply, &info);
                    if (err == ::android::OK)
                        _hidl_cb(*info);
                    return err;
                });
}

Return<void> BpHwBase::_hidl_notifySyspropsChanged(IInterface* _hidl_this, HidlInstrumentor*) {
    return call(_hidl_this, "HIDL::IBase::notifySyspropsChanged::client",
                kNotifySyspropsChangedCode, true, noArgs, noResults);
}

Return<void> BpHwBase::interfaceChain(interfaceChain_cb _hidl_cb) {
    // Passes this twice, as the source of the binder and as the instrumentor; the static ignores
    // the second, so another proxy may pass null there.
    return _hidl_interfaceChain(this, this, _hidl_cb);
}

Return<void> BpHwBase::debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) {
    return _hidl_debug(this, this, fd, options);
}

Return<void> BpHwBase::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    return _hidl_interfaceDescriptor(this, this, _hidl_cb);
}

Return<void> BpHwBase::getHashChain(getHashChain_cb _hidl_cb) {
    return _hidl_getHashChain(this, this, _hidl_cb);
}

Return<void> BpHwBase::setHALInstrumentation() {
    return _hidl_setHALInstrumentation(this, this);
}

Return<void> BpHwBase::ping() {
    return _hidl_ping(this, this);
}

Return<void> BpHwBase::getDebugInfo(getDebugInfo_cb _hidl_cb) {
    return _hidl_getDebugInfo(this, this, _hidl_cb);
}

Return<void> BpHwBase::notifySyspropsChanged() {
    return _hidl_notifySyspropsChanged(this, this);
}

// Starts the thread pool first, because death notices are delivered on pool threads and a pure
// client may have none running.
Return<bool> BpHwBase::linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie) {
    ::android::hardware::ProcessState::self()->startThreadPool();
    sp<hidl_binder_death_recipient> binderRecipient =
        new hidl_binder_death_recipient(recipient, cookie, this);
    std::unique_lock<std::mutex> lock(_hidl_mMutex);
    // Kept so that unlinkToDeath can find the wrapper again from the caller's recipient.
    _hidl_mDeathRecipients.push_back(binderRecipient);
    return remote()->linkToDeath(binderRecipient) == ::android::OK;
}

Return<bool> BpHwBase::unlinkToDeath(const sp<hidl_death_recipient>& recipient) {
    std::unique_lock<std::mutex> lock(_hidl_mMutex);
    for (auto it = _hidl_mDeathRecipients.begin(); it != _hidl_mDeathRecipients.end(); ++it) {
        // Matches by the caller's recipient pointer and removes the first hit. A recipient linked
        // twice, with cookies 1 and 2, therefore needs two calls, the first dropping cookie 1.
        if ((*it)->getRecipient() == recipient.get()) {
            ::android::status_t status = remote()->unlinkToDeath(*it);
            // Erased after the unlink, which still uses the entry, and followed by a return at
            // once because erase invalidates the iterator.
            _hidl_mDeathRecipients.erase(it);
            return status == ::android::OK;
        }
    }
    // A recipient that was not linked through this proxy gives false.
    return false;
}

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
