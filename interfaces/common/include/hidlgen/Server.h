// One stub call: the request, the reply, the first error and the server trace.
#pragma once

#include <cstdint>

#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/Status.h>
#include <hidlgen/Marshal.h>
#include <hidlgen/Trace.h>
#include <hwbinder/IBinder.h>
#include <hwbinder/Parcel.h>
#include <log/log.h>

namespace hidlgen {

inline bool isOneway(uint32_t flags) {
    return (flags & ::android::hardware::IBinder::FLAG_ONEWAY) != 0;
}
inline bool isTwoWay(uint32_t flags) {
    return !isOneway(flags);
}

inline ::android::status_t writeNullPointerStatus(::android::hardware::Parcel* reply) {
    return ::android::hardware::writeToParcel(::android::hardware::Status::fromExceptionCode(
                                                  ::android::hardware::Status::EX_NULL_POINTER),
                                              reply);
}

class ServerCall {
  public:
    // A request for another interface is refused before anything is read.
    ServerCall(const ::android::hardware::Parcel& data, ::android::hardware::Parcel* reply,
               const char* descriptor)
        : mData(data), mReply(reply) {
        if (!data.enforceInterface(descriptor))
            mErr = ::android::BAD_TYPE;
    }

    // The implementation as the interface whose routine runs; a stub of another interface's
    // object fails the call before anything is read, and null is returned.
    template <typename I>
    I* implementation(const ::android::hidl::base::V1_0::BnHwBase* stub) {
        I* impl = ::android::hardware::details::implementationAs<I>(stub);
        if (impl == nullptr)
            record(::android::BAD_TYPE);
        return impl;
    }

    template <typename T>
    void read(T& out) {
        if (mErr == ::android::OK)
            mErr = readTop(mData, out);
    }
    bool ok() const { return mErr == ::android::OK; }
    ::android::status_t result() const { return mErr; }

    void traceBegin(const char* name, uint64_t tag = kTraceTag) { mTrace.begin(name, tag); }
    void traceEnd() { mTrace.end(); }

    void writeStatusOk() {
        record(::android::hardware::writeToParcel(::android::hardware::Status::ok(), mReply));
    }
    template <typename T>
    void write(const T& value) {
        if (mErr == ::android::OK)
            mErr = writeTop(*mReply, value);
    }

    // Hands the reply to the transport, which sends it at once.
    void sendReply(const ::android::hardware::IBinder::TransactCallback& callback) {
        if (callback)
            callback(*mReply);
    }

    // Results through a callback: it must run exactly once before the implementation returns;
    // anything else is a bug in the implementation that would leave the caller without an
    // answer, so the process ends.
    void expectReply(const char* logTag, const char* method,
                     const ::android::hardware::IBinder::TransactCallback* callback) {
        mTag = logTag;
        mMethod = method;
        mCallback = callback;
    }
    void beginReply() {
        if (mReplied) {
            __android_log_assert(nullptr, mTag,
                                 "%s: _hidl_cb called a second time, but must be called once.",
                                 mMethod);
        }
        mReplied = true;
        writeStatusOk();
    }
    void endReply() {
        traceEnd();
        sendReply(*mCallback);
    }
    void checkReplied() const {
        if (!mReplied) {
            __android_log_assert(nullptr, mTag, "%s: _hidl_cb not called, but must be called once.",
                                 mMethod);
        }
    }

  private:
    void record(::android::status_t err) {
        if (mErr == ::android::OK)
            mErr = err;
    }

    const ::android::hardware::Parcel& mData;
    ::android::hardware::Parcel* mReply;
    ::android::status_t mErr = ::android::OK;
    ScopedTrace mTrace;
    const char* mTag = nullptr;
    const char* mMethod = nullptr;
    const ::android::hardware::IBinder::TransactCallback* mCallback = nullptr;
    bool mReplied = false;
};

}  // namespace hidlgen
