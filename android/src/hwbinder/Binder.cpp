/*
 * Serves calls on objects that live in this process. transact() writes request and reply out and
 * reads them back through a codec, so a local callee works on copies with descriptors of their
 * own, and dispatch() hands the request to onTransact(). The defaults refuse: a base object knows
 * no transaction and takes no death recipients. IInterface::asBinder() maps an interface to its
 * binder and null to null.
 */
#include <hwbinder/Binder.h>

#include <fcntl.h>
#include <unistd.h>

#include <hwbinder/IInterface.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/Parcel.h>
#include <hwbinder/ProcessState.h>

#include "Transport.h"

namespace android {
namespace hardware {

IBinder::IBinder() = default;
IBinder::~IBinder() = default;

BHwBinder* IBinder::localBinder() {
    return nullptr;
}

BpHwBinder* IBinder::remoteBinder() {
    return nullptr;
}

BHwBinder::BHwBinder() = default;

BHwBinder::~BHwBinder() {
    // Only an object that was exported has a node to forget; others do not touch ProcessState
    // here.
    if (mExported.load())
        ProcessState::self()->transport().forgetNode(this);
}

BHwBinder* BHwBinder::localBinder() {
    return this;
}

namespace {

// Writes a parcel out and reads it back as the receiving side would, with duplicated
// descriptors that the copy owns.
status_t crossInProcess(const Parcel& from, details::InProcessCodec* codec, Parcel* to) {
    std::vector<uint8_t> bytes;
    std::vector<int> fds;
    status_t err = details::BinderCodec::serialize(from, codec, &bytes, &fds);
    if (err != OK)
        return err;
    std::vector<int> dups;
    for (int fd : fds) {
        int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (dup < 0) {
            // The codec has not taken the duplicates yet, so those made so far must be closed
            // here.
            for (int d : dups)
                close(d);
            return NO_MEMORY;
        }
        dups.push_back(dup);
    }
    return details::BinderCodec::deserialize(bytes.data(), bytes.size(), std::move(dups), codec,
                                             to);
}

}  // namespace

status_t BHwBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                             TransactCallback callback) {
    details::InProcessCodec requestCodec;
    Parcel request;
    status_t err = crossInProcess(data, &requestCodec, &request);
    if (err != OK)
        return err;

    const bool oneway = flags & FLAG_ONEWAY;
    Parcel localReply;
    bool replied = false;
    status_t replyErr = OK;
    // Keeps the first reply only. It runs either from inside onTransact() or from below with
    // localReply, and its own error goes to replyErr, as the callback returns nothing.
    TransactCallback onReply = [&](Parcel& r) {
        if (replied || oneway)
            return;
        replied = true;
        details::InProcessCodec replyCodec;
        replyErr = reply != nullptr ? crossInProcess(r, &replyCodec, reply) : OK;
    };
    {
        IPCThreadState::CallScope scope(getpid(), getuid());
        err = dispatch(code, request, &localReply, flags, onReply);
    }
    // A oneway caller learns only of a request that failed to cross, not of what the callee
    // returned.
    if (oneway)
        return OK;
    // Without an early reply the callee's error counts; once it has replied, its return value is
    // ignored.
    if (!replied) {
        if (err != OK)
            return err;
        onReply(localReply);
    }
    if (replyErr != OK)
        return replyErr;
    if (callback && reply != nullptr)
        callback(*reply);
    return OK;
}

status_t BHwBinder::dispatch(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                             const TransactCallback& callback) {
    // onTransact() reads from the start, wherever the position was left.
    data.setDataPosition(0);
    return onTransact(code, data, reply, flags, callback);
}

status_t BHwBinder::onTransact(uint32_t, const Parcel&, Parcel*, uint32_t, TransactCallback) {
    return UNKNOWN_TRANSACTION;
}

status_t BHwBinder::linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) {
    return INVALID_OPERATION;
}

status_t BHwBinder::unlinkToDeath(const wp<DeathRecipient>&, void*, uint32_t, wp<DeathRecipient>*) {
    return INVALID_OPERATION;
}

BpHwRefBase::BpHwRefBase(const sp<IBinder>& o) : mRemote(o) {}
BpHwRefBase::~BpHwRefBase() = default;

IInterface::IInterface() = default;
IInterface::~IInterface() = default;

sp<IBinder> IInterface::asBinder(const IInterface* iface) {
    if (iface == nullptr)
        return nullptr;
    return const_cast<IInterface*>(iface)->onAsBinder();
}

sp<IBinder> IInterface::asBinder(const sp<IInterface>& iface) {
    return asBinder(iface.get());
}

}  // namespace hardware
}  // namespace android
