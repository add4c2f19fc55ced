#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <hwbinder/IBinder.h>

namespace android {
namespace hardware {

namespace details {
class Peer;
class Transport;
}  // namespace details

// An object served by another process: a (process, node) reference. Made only by the runtime,
// when a binder arrives in a parcel or the service manager is looked up.
class BpHwBinder : public IBinder {
  public:
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0,
                      TransactCallback callback = nullptr) override;
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;
    BpHwBinder* remoteBinder() override;

    // False once the serving process is known to be gone.
    bool isAlive() const;
    const std::string& peerAddress() const;
    uint64_t node() const { return mNode; }

    ~BpHwBinder() override;

  private:
    friend class ProcessState;
    friend class details::Peer;
    friend class details::Transport;
    BpHwBinder(std::shared_ptr<details::Peer> peer, uint64_t node);
    void sendObituary();

    struct Obituary {
        wp<DeathRecipient> recipient;
        void* cookie;
    };
    const std::shared_ptr<details::Peer> mPeer;
    const uint64_t mNode;
    mutable std::mutex mLock;
    bool mObitsSent = false;
    std::vector<Obituary> mObituaries;
};

}  // namespace hardware
}  // namespace android
