#pragma once

#include <atomic>
#include <cstdint>

#include <hwbinder/IBinder.h>

namespace android {
namespace hardware {

namespace details {
class Transport;
}

// A local object that serves transactions through onTransact.
class BHwBinder : public IBinder {
  public:
    BHwBinder();

    // In-process calls go through the same serialisation as calls from another process: the
    // request is written out and read back before onTransact sees it, and so is the reply.
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0,
                      TransactCallback callback = nullptr) final;

    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;

    BHwBinder* localBinder() override;

    int getMinSchedulingPolicy() const { return mSchedPolicy; }
    int getMinSchedulingPriority() const { return mSchedPriority; }
    void setMinSchedulingPolicy(int policy, int priority) {
        mSchedPolicy = policy;
        mSchedPriority = priority;
    }
    bool isRequestingSid() const { return mRequestingSid.load(); }
    void setRequestingSid(bool requestingSid) { mRequestingSid.store(requestingSid); }

  protected:
    ~BHwBinder() override;

    // The reply of a two-way call is sent when callback is called, or else when onTransact
    // returns (as written, unless onTransact gave an error). The default gives
    // UNKNOWN_TRANSACTION.
    virtual status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                uint32_t flags = 0, TransactCallback callback = nullptr);

    int mSchedPolicy = 0;
    int mSchedPriority = 0;

  private:
    friend class ProcessState;
    friend class IPCThreadState;
    friend class details::Transport;
    // Runs a request that arrived already deserialised (from another process).
    status_t dispatch(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                      const TransactCallback& callback);

    std::atomic<bool> mRequestingSid{false};
    std::atomic<bool> mExported{false};
};

// Base of proxies: holds the remote object.
class BpHwRefBase : public virtual RefBase {
  protected:
    explicit BpHwRefBase(const sp<IBinder>& o);
    ~BpHwRefBase() override;

  public:
    IBinder* remote() const { return mRemote.get(); }

  private:
    sp<IBinder> mRemote;
};

}  // namespace hardware
}  // namespace android
