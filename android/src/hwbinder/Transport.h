#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <hwbinder/Binder.h>
#include <hwbinder/BpHwBinder.h>
#include <hwbinder/Parcel.h>

#include "Frame.h"

namespace android {
namespace hardware {
namespace details {

class Transport;

// Another process, reached at its address. Calls take an idle connection (or open one); oneway
// messages share one connection, so that the peer serves them in order, and that connection
// doubles as the death monitor.
class Peer : public std::enable_shared_from_this<Peer> {
  public:
    Peer(Transport* transport, std::string address);
    ~Peer();

    const std::string& address() const { return mAddress; }
    bool isDead() const { return mDead.load(); }

    // Opens the monitor connection; false when the peer cannot be reached.
    bool start();
    status_t transact(uint64_t node, uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags);
    status_t acquire(uint64_t node);
    void release(uint64_t node);
    // Called by a dying proxy: drops it from the table and releases its reference.
    void forgetProxy(uint64_t node, BpHwBinder* proxy);

  private:
    friend class Transport;
    int takeConnection();
    void returnConnection(int fd);
    // Sends a request and waits for the answer of the given type.
    status_t roundTrip(int fd, FrameType type, uint64_t node, uint32_t code, uint32_t flags,
                       const std::vector<uint8_t>& bytes, const std::vector<int>& fds,
                       FrameType answerType, Message* answer);
    // Marks the peer dead and closes its connections; false when it already was.
    bool markDead();
    // True in a forked child: the connections were the parent's and are closed.
    bool stale() const { return getpid() != mPid; }

    Transport* const mTransport;
    const std::string mAddress;
    const pid_t mPid;
    std::atomic<bool> mDead{false};
    std::mutex mLock;
    std::vector<int> mIdle;
    int mMonitor = -1;
    std::mutex mOnewayLock;
    // Proxies of the peer's nodes, guarded by mLock.
    std::map<uint64_t, wp<BpHwBinder>> mProxies;
};

// This process's transport: its address, the objects it exports (nodes), the peers it talks to,
// and the threads that serve incoming connections and watch for deaths.
class Transport {
  public:
    Transport();
    ~Transport();

    const std::string& address() const { return mAddress; }
    // Starts listening at the own address (once).
    void startServing();
    // Also listens at address, serving obj at node 0; false when the address is taken.
    bool serveContextObject(const std::string& address, const sp<BHwBinder>& obj);

    // Node of a local object, assigned on first export.
    uint64_t exportNode(BHwBinder* binder);
    void addRemoteRef(uint64_t node, const std::string& holder);
    void removeRemoteRef(uint64_t node, const std::string& holder);
    sp<BHwBinder> lookupNode(uint64_t node);
    void forgetNode(BHwBinder* binder);

    std::shared_ptr<Peer> peer(const std::string& address);
    // The proxy of (address, node). senderOwned: the process that sent the reference owns the
    // node and has already counted our reference.
    sp<BpHwBinder> proxyFor(const std::string& address, uint64_t node, bool senderOwned);
    // The process at address has gone: its references to our nodes are dropped and our proxies
    // of its nodes die. which: the peer that saw the end, when known (a later process may serve
    // the same address).
    void peerDied(const std::string& address, std::shared_ptr<Peer> which = nullptr);

    void watch(int fd, const std::shared_ptr<Peer>& peer);
    void unwatch(int fd);

    // Descriptors a forked child must close (the atfork handler does).
    static void registerFd(int fd);
    static void unregisterFd(int fd);
    static void closeFd(int fd);

  private:
    struct Node {
        wp<BHwBinder> weak;
        BHwBinder* raw = nullptr;
        sp<BHwBinder> strong;  // held while other processes hold references
        std::map<std::string, uint32_t> holders;
    };

    void acceptLoop(int listenFd);
    void serveConnection(int fd);
    void handleTransaction(int fd, const std::string& caller, pid_t pid, uid_t uid, Message& msg);
    void watchLoop();

    const std::string mAddress;
    std::mutex mLock;
    bool mServing = false;
    std::map<uint64_t, Node> mNodes;
    std::map<BHwBinder*, uint64_t> mNodeIds;
    uint64_t mNextNode = 1;
    sp<BHwBinder> mContextObject;
    std::map<std::string, std::shared_ptr<Peer>> mPeers;

    std::mutex mWatchLock;
    std::vector<std::pair<int, std::weak_ptr<Peer>>> mWatched;
    int mWakeFd = -1;
    bool mWatching = false;
};

// Codec of binders for messages to or from one peer.
class PeerCodec : public BinderCodec {
  public:
    PeerCodec(Transport* transport, std::string peerAddress)
        : mTransport(transport), mPeer(std::move(peerAddress)) {}
    status_t encode(const sp<IBinder>& binder, WireBinder* out) override;
    status_t decode(const WireBinder& in, sp<IBinder>* out) override;

  private:
    Transport* const mTransport;
    const std::string mPeer;
};

// Codec of an in-process call: binders keep their identity through a table.
class InProcessCodec : public BinderCodec {
  public:
    status_t encode(const sp<IBinder>& binder, WireBinder* out) override;
    status_t decode(const WireBinder& in, sp<IBinder>* out) override;

  private:
    std::vector<sp<IBinder>> mBinders;
};

}  // namespace details
}  // namespace hardware
}  // namespace android
