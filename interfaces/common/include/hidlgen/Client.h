// One proxy call: the request and reply parcels, the first error, the reply's Status and the
// client trace. Every step after a failure does nothing, so a proxy routine is a flat list.
#pragma once

#include <mutex>
#include <vector>

#include <hidl/HidlBinderSupport.h>
#include <hidl/Status.h>
#include <hidlgen/Marshal.h>
#include <hidlgen/Trace.h>
#include <hwbinder/IInterface.h>
#include <hwbinder/Parcel.h>
#include <hwbinder/ProcessState.h>

namespace hidlgen {

inline ::android::hardware::Status nullCallbackStatus() {
    return ::android::hardware::Status::fromExceptionCode(
        ::android::hardware::Status::EX_ILLEGAL_ARGUMENT, "Null synchronous callback passed.");
}

// The older generation's form: the code alone.
inline ::android::hardware::Status illegalArgumentStatus() {
    return ::android::hardware::Status::fromExceptionCode(
        ::android::hardware::Status::EX_ILLEGAL_ARGUMENT);
}

class ClientCall {
  public:
    ClientCall(const char* descriptor, const char* traceName, uint64_t traceTag = kTraceTag)
        : mTrace(traceName, traceTag) {
        mErr = mRequest.writeInterfaceToken(descriptor);
    }

    template <typename T>
    void write(const T& value) {
        if (mErr == ::android::OK)
            mErr = writeTop(mRequest, value);
    }

    // The older generation sends a new stub for a local object every time.
    template <typename I>
    void writeNewStub(const ::android::sp<I>& iface) {
        if (mErr == ::android::OK)
            mErr = hidlgen::writeNewStub(mRequest, iface);
    }

    // Callbacks into this process need threads to arrive on.
    void startThreadPool() {
        if (mErr == ::android::OK)
            ::android::hardware::ProcessState::self()->startThreadPool();
    }

    void transact(::android::hardware::IInterface* proxy, uint32_t code, uint32_t flags) {
        if (mErr != ::android::OK)
            return;
        mErr = ::android::hardware::IInterface::asBinder(proxy)->transact(code, mRequest, &mReply,
                                                                          flags);
    }

    void readStatus() {
        if (mErr == ::android::OK)
            mErr = ::android::hardware::readFromParcel(&mStatus, mReply);
    }

    // Results are read only from a reply whose Status is OK.
    template <typename T>
    void read(T& out) {
        if (ok())
            mErr = readTop(mReply, out);
    }

    bool ok() const { return mErr == ::android::OK && mStatus.isOk(); }

    // Ends the trace: a transport, write or read error as a transaction failure, else the reply's
    // Status (OK when the call succeeded).
    ::android::hardware::Status status() {
        mTrace.end();
        if (mErr != ::android::OK)
            return ::android::hardware::Status::fromStatusT(mErr);
        return mStatus;
    }

  private:
    ScopedTrace mTrace;
    ::android::hardware::Parcel mRequest;
    ::android::hardware::Parcel mReply;
    ::android::hardware::Status mStatus;
    ::android::status_t mErr = ::android::OK;
};

// A proxy's death recipients, each wrapped for the remote binder.
class DeathRecipients {
  public:
    bool link(::android::hidl::base::V1_0::IBase* proxy, ::android::hardware::IBinder* remote,
              const ::android::sp<::android::hardware::hidl_death_recipient>& recipient,
              uint64_t cookie) {
        // Obituaries arrive on the thread pool.
        ::android::hardware::ProcessState::self()->startThreadPool();
        ::android::sp<::android::hardware::hidl_binder_death_recipient> wrapper =
            new ::android::hardware::hidl_binder_death_recipient(recipient, cookie, proxy);
        std::lock_guard<std::mutex> lock(mMutex);
        mList.push_back(wrapper);
        return remote->linkToDeath(wrapper) == ::android::OK;
    }

    bool unlink(::android::hardware::IBinder* remote,
                const ::android::sp<::android::hardware::hidl_death_recipient>& recipient) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mList.begin(); it != mList.end(); ++it) {
            if ((*it)->getRecipient() == recipient.get()) {
                ::android::status_t err = remote->unlinkToDeath(*it);
                mList.erase(it);
                return err == ::android::OK;
            }
        }
        return false;
    }

  private:
    std::mutex mMutex;
    std::vector<::android::sp<::android::hardware::hidl_binder_death_recipient>> mList;
};

}  // namespace hidlgen
