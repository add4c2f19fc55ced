/*
 * Carries binder calls between processes over sockets. An outgoing call goes through
 * Peer::transact, which serialises the parcel, borrows a connection and waits for the reply; at
 * the other end serveConnection reads the frames and handleTransaction runs the target and
 * answers. The codecs replace a binder by its owner's address and a node number, while the node
 * table counts which peers hold each object. Each started peer also has a monitor connection, used
 * for one-way traffic and watched by watchLoop, whose end leads to peerDied. Locks are released
 * before objects are dropped or obituaries sent, since those paths can come back here.
 */
#include "Transport.h"

#define LOG_TAG "hwbinder"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include <hwbinder/IPCThreadState.h>
#include <log/log.h>

namespace android {
namespace hardware {
namespace details {
namespace {

// Descriptors of the transport, closed in a forked child so that it does not keep the parent's
// connections and listening sockets open (which would hide the parent's death from its peers).
constexpr size_t kFdSlots = 4096;
// Atomics rather than a locked list: the fork handler walks this table in the child, where a mutex
// might have been left locked by a thread that no longer exists. A slot of -1 is free.
std::atomic<int> gFdSlots[kFdSlots];
std::once_flag gFdSlotsOnce;

void closeTransportFdsInChild() {
    for (auto& slot : gFdSlots) {
        int fd = slot.exchange(-1);
        if (fd >= 0)
            close(fd);
    }
}

// The slots start out as 0, which is a valid descriptor number, so they must all be set to -1
// before the first use and before the fork handler can run.
void initFdSlots() {
    std::call_once(gFdSlotsOnce, [] {
        for (auto& slot : gFdSlots)
            slot.store(-1);
        pthread_atfork(nullptr, nullptr, closeTransportFdsInChild);
    });
}

std::string makeAddress() {
    std::random_device rd;
    // The two 32-bit random values fill the upper and lower half. The text needs at most 4 + 11 +
    // 1 + 16 = 32 characters, so the buffer of 64 does not cut it.
    uint64_t nonce = (uint64_t(rd()) << 32) ^ rd();
    char buf[64];
    snprintf(buf, sizeof(buf), "hwb.%d.%016llx", int(getpid()), (unsigned long long)nonce);
    return buf;
}

}  // namespace

// Claims the first free slot by compare-and-exchange, so two threads registering at once cannot
// end up in the same one.
void Transport::registerFd(int fd) {
    initFdSlots();
    for (auto& slot : gFdSlots) {
        int expected = -1;
        if (slot.compare_exchange_strong(expected, fd))
            return;
    }
}

void Transport::unregisterFd(int fd) {
    initFdSlots();
    for (auto& slot : gFdSlots) {
        int expected = fd;
        if (slot.compare_exchange_strong(expected, -1))
            return;
    }
}

void Transport::closeFd(int fd) {
    if (fd < 0)
        return;
    // The order matters: once closed, the number can be given to another thread at once, and
    // unregistering afterwards could remove that thread's entry.
    unregisterFd(fd);
    close(fd);
}

// ---- Peer ----

Peer::Peer(Transport* transport, std::string address)
    : mTransport(transport), mAddress(std::move(address)), mPid(getpid()) {}

Peer::~Peer() {
    if (!stale())
        markDead();
}

namespace {

int openConnection(Transport* transport, const std::string& address) {
    int fd = connectTo(address);
    if (fd < 0)
        return -1;
    Transport::registerFd(fd);
    const std::string& self = transport->address();
    // The hello has to be the first frame, since serveConnection accepts nothing before it. Its
    // payload is our own address, under which the other side counts the references we hold.
    if (sendMessage(fd, FrameType::kHello, 0, 0, 0, reinterpret_cast<const uint8_t*>(self.data()),
                    self.size(), {}) != OK) {
        Transport::closeFd(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Separate from the constructor because shared_from_this needs an object that a shared_ptr already
// owns. When the connection fails the peer is marked dead, so a caller that still gets it can tell
// by isDead.
bool Peer::start() {
    int fd = openConnection(mTransport, mAddress);
    if (fd < 0) {
        mDead.store(true);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mLock);
        mMonitor = fd;
    }
    mTransport->watch(fd, shared_from_this());
    return true;
}

// A synchronous call has a connection to itself until its answer arrives, so concurrent calls do
// not wait for each other's replies. An idle one is reused if there is one; otherwise a new one is
// opened, outside the lock because connecting can take time.
int Peer::takeConnection() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mDead.load())
            return -1;
        if (!mIdle.empty()) {
            int fd = mIdle.back();
            mIdle.pop_back();
            return fd;
        }
    }
    return openConnection(mTransport, mAddress);
}

void Peer::returnConnection(int fd) {
    std::lock_guard<std::mutex> lock(mLock);
    // Tested under the lock that markDead holds while it empties the idle list, so a connection is
    // closed either here or there and cannot be left in the list of a dead peer.
    if (mDead.load()) {
        Transport::closeFd(fd);
        return;
    }
    mIdle.push_back(fd);
}

// Returns true just for the call that changed the state. peerDied relies on this to send the
// obituaries once, even if several threads notice the death together.
bool Peer::markDead() {
    std::vector<int> toClose;
    int monitor;
    bool wasDead;
    {
        std::lock_guard<std::mutex> lock(mLock);
        wasDead = mDead.exchange(true);
        toClose.swap(mIdle);
        monitor = mMonitor;
        mMonitor = -1;
    }
    if (monitor >= 0) {
        // The monitor is taken off the watch list before it is closed; otherwise the watcher could
        // go on polling a number that by then belongs to something else.
        mTransport->unwatch(monitor);
        toClose.push_back(monitor);
    }
    for (int fd : toClose)
        Transport::closeFd(fd);
    return !wasDead;
}

status_t Peer::roundTrip(int fd, FrameType type, uint64_t node, uint32_t code, uint32_t flags,
                         const std::vector<uint8_t>& bytes, const std::vector<int>& fds,
                         FrameType answerType, Message* answer) {
    status_t err = sendMessage(fd, type, code, flags, node, bytes.data(), bytes.size(), fds);
    if (err == OK)
        err = receiveMessage(fd, answer);
    if (err == OK && answer->type != answerType)
        err = BAD_VALUE;
    // After an error the connection is not reused: a rest of a frame or a late reply could be
    // taken for the answer to the next call. Only DEAD_OBJECT condemns the whole peer; an answer
    // of the wrong type costs just this connection.
    if (err != OK) {
        Transport::closeFd(fd);
        if (err == DEAD_OBJECT)
            mTransport->peerDied(mAddress, shared_from_this());
        return err;
    }
    returnConnection(fd);
    return OK;
}

status_t Peer::transact(uint64_t node, uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags) {
    if (mDead.load() || stale())
        return DEAD_OBJECT;
    // One codec serves both directions: it counts the binders we send for this peer and resolves
    // those in its reply.
    PeerCodec codec(mTransport, mAddress);
    std::vector<uint8_t> bytes;
    std::vector<int> fds;
    status_t err = BinderCodec::serialize(data, &codec, &bytes, &fds);
    if (err != OK)
        return err;

    if (flags & IBinder::FLAG_ONEWAY) {
        // Keeps the frames of different threads apart and in order on the shared monitor
        // connection. The receiver handles a connection one frame at a time, so one-way calls also
        // run in that order.
        std::lock_guard<std::mutex> oneway(mOnewayLock);
        int fd;
        {
            std::lock_guard<std::mutex> lock(mLock);
            fd = mMonitor;
        }
        if (fd < 0)
            return DEAD_OBJECT;
        err = sendMessage(fd, FrameType::kTransaction, code, flags, node, bytes.data(),
                          bytes.size(), fds);
        if (err == DEAD_OBJECT)
            mTransport->peerDied(mAddress, shared_from_this());
        return err;
    }

    int fd = takeConnection();
    if (fd < 0) {
        // A peer that can no longer be reached counts as dead, so its obituaries go out even if
        // the watcher has not noticed yet.
        mTransport->peerDied(mAddress, shared_from_this());
        return DEAD_OBJECT;
    }
    Message answer;
    err = roundTrip(fd, FrameType::kTransaction, node, code, flags, bytes, fds, FrameType::kReply,
                    &answer);
    if (err != OK)
        return err;
    // The answer carries the remote status in its code field. Anything but OK ends the call here,
    // and the payload is not looked at.
    const status_t status = static_cast<status_t>(answer.code);
    if (status != OK)
        return status;
    if (reply == nullptr)
        return OK;
    return BinderCodec::deserialize(answer.payload.data(), answer.payload.size(),
                                    std::move(answer.fds), &codec, reply);
}

// Waits for the owner's answer, so when this returns OK the reference is already counted there.
// proxyFor depends on that before the sender may let go of its own.
status_t Peer::acquire(uint64_t node) {
    if (stale())
        return DEAD_OBJECT;
    int fd = takeConnection();
    if (fd < 0) {
        mTransport->peerDied(mAddress, shared_from_this());
        return DEAD_OBJECT;
    }
    Message answer;
    status_t err =
        roundTrip(fd, FrameType::kAcquire, node, 0, 0, {}, {}, FrameType::kAcquireDone, &answer);
    return err != OK ? err : static_cast<status_t>(answer.code);
}

void Peer::release(uint64_t node) {
    if (stale())
        return;
    // Uses the same connection and lock as one-way calls, so a release cannot overtake a call that
    // was sent to the object before it. No answer is expected.
    std::lock_guard<std::mutex> oneway(mOnewayLock);
    int fd;
    {
        std::lock_guard<std::mutex> lock(mLock);
        fd = mMonitor;
    }
    if (fd >= 0)
        sendMessage(fd, FrameType::kRelease, 0, 0, node, nullptr, 0, {});
}

// ---- Codecs ----

status_t PeerCodec::encode(const sp<IBinder>& binder, WireBinder* out) {
    if (BHwBinder* local = binder->localBinder()) {
        const uint64_t node = mTransport->exportNode(local);
        // Counted before it is sent, so the object cannot go while the reference travels.
        mTransport->addRemoteRef(node, mPeer);
        out->address = mTransport->address();
        out->node = node;
        return OK;
    }
    // A proxy is passed on under its owner's address, so the receiver connects to the owner
    // directly and calls do not pass through this process.
    if (BpHwBinder* remote = binder->remoteBinder()) {
        out->address = remote->peerAddress();
        out->node = remote->node();
        return OK;
    }
    return BAD_TYPE;
}

status_t PeerCodec::decode(const WireBinder& in, sp<IBinder>* out) {
    // The reference has come home: the caller gets the object itself instead of a proxy that would
    // call back into the same process.
    if (in.address == mTransport->address()) {
        sp<BHwBinder> local = mTransport->lookupNode(in.node);
        if (local == nullptr)
            return BAD_VALUE;
        *out = local;
        return OK;
    }
    // Node 0 means the context object, which is reached by its address and not handed over inside
    // a parcel.
    if (in.node == 0)
        return BAD_VALUE;
    // If the sender is also the owner, it counted a reference for us while encoding; the last
    // argument passes that on to proxyFor.
    sp<BpHwBinder> proxy = mTransport->proxyFor(in.address, in.node, in.address == mPeer);
    if (proxy == nullptr)
        return BAD_VALUE;
    *out = proxy;
    return OK;
}

status_t InProcessCodec::encode(const sp<IBinder>& binder, WireBinder* out) {
    out->address = ".";
    // The fixed address only marks references made by this kind of codec; the node is an index
    // into its own table, so decoding needs the same codec object.
    out->node = mBinders.size();
    mBinders.push_back(binder);
    return OK;
}

status_t InProcessCodec::decode(const WireBinder& in, sp<IBinder>* out) {
    if (in.address != "." || in.node >= mBinders.size())
        return BAD_VALUE;
    *out = mBinders[in.node];
    return OK;
}

// ---- Transport ----

Transport::Transport() : mAddress(makeAddress()) {
    initFdSlots();
}

Transport::~Transport() = default;

void Transport::startServing() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        // The flag is tested and set under one lock, so of several callers a single one opens the
        // socket and starts the thread.
        if (mServing)
            return;
        mServing = true;
    }
    int fd = listenAt(mAddress);
    LOG_ALWAYS_FATAL_IF(fd < 0, "cannot listen at %s: %s", mAddress.c_str(), strerror(errno));
    registerFd(fd);
    // The detached thread keeps using `this`, so the Transport must not be destroyed once serving
    // has begun.
    std::thread(&Transport::acceptLoop, this, fd).detach();
}

bool Transport::serveContextObject(const std::string& address, const sp<BHwBinder>& obj) {
    int fd = listenAt(address);
    if (fd < 0)
        return false;
    registerFd(fd);
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Set before the accepting thread starts, so a client that asks for node 0 on its first
        // connection already finds the object.
        mContextObject = obj;
    }
    std::thread(&Transport::acceptLoop, this, fd).detach();
    startServing();
    return true;
}

// Gives the same number to the same object each time. The table holds only a weak reference, so
// exporting does not keep the object alive; that begins with addRemoteRef.
uint64_t Transport::exportNode(BHwBinder* binder) {
    startServing();
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mNodeIds.find(binder);
    if (it != mNodeIds.end())
        return it->second;
    const uint64_t id = mNextNode++;
    mNodeIds[binder] = id;
    binder->mExported.store(true);
    Node& n = mNodes[id];
    n.weak = binder;
    n.raw = binder;
    return id;
}

// Counts by holder: an object sent twice to one peer has a count of 2 there and needs two
// releases. The first holder turns the weak reference into a strong one; if the object is already
// going, nothing is counted.
void Transport::addRemoteRef(uint64_t node, const std::string& holder) {
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mNodes.find(node);
    if (it == mNodes.end())
        return;
    Node& n = it->second;
    if (n.strong == nullptr) {
        n.strong = n.weak.promote();
        if (n.strong == nullptr)
            return;
    }
    n.holders[holder]++;
}

// With holders A:2 and B:1, two releases by A remove its entry and one by B then empties the map,
// which lets the object go. Releases for an unknown node or holder are ignored.
void Transport::removeRemoteRef(uint64_t node, const std::string& holder) {
    sp<BHwBinder> drop;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mNodes.find(node);
        if (it == mNodes.end())
            return;
        Node& n = it->second;
        auto h = n.holders.find(holder);
        if (h == n.holders.end())
            return;
        if (--h->second == 0)
            n.holders.erase(h);
        if (n.holders.empty())
            drop = std::move(n.strong);
    }
    // Dropped outside the lock: the object's destructor comes back to forgetNode.
}

sp<BHwBinder> Transport::lookupNode(uint64_t node) {
    std::lock_guard<std::mutex> lock(mLock);
    if (node == 0)
        return mContextObject;
    auto it = mNodes.find(node);
    if (it == mNodes.end())
        return nullptr;
    // Yields null if the object is already being destroyed, so callers treat it like an unknown
    // node.
    return it->second.weak.promote();
}

// Both maps must lose the entry before the memory is used again; otherwise a new object at the
// same address would be given the old number by exportNode.
void Transport::forgetNode(BHwBinder* binder) {
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mNodeIds.find(binder);
    if (it == mNodeIds.end())
        return;
    mNodes.erase(it->second);
    mNodeIds.erase(it);
}

std::shared_ptr<Peer> Transport::peer(const std::string& address) {
    std::shared_ptr<Peer> p;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mPeers.find(address);
        // A dead peer is not reused: another process may serve the address now (the service
        // manager's is well known, and a client may look for it before it starts).
        if (it != mPeers.end() && !it->second->isDead())
            return it->second;
        p = std::make_shared<Peer>(this, address);
        mPeers[address] = p;
    }
    // Connecting may take time, so it happens after the lock is released.
    p->start();
    return p;
}

sp<BpHwBinder> Transport::proxyFor(const std::string& address, uint64_t node, bool senderOwned) {
    std::shared_ptr<Peer> p = peer(address);
    sp<BpHwBinder> proxy;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(p->mLock);
        auto it = p->mProxies.find(node);
        // The table holds weak references, so an entry may belong to a proxy that is on its way
        // out. Promoting then fails and a new proxy takes its place.
        if (it != p->mProxies.end())
            proxy = it->second.promote();
        if (proxy == nullptr) {
            proxy = new BpHwBinder(p, node);
            p->mProxies[node] = proxy;
            fresh = true;
        }
    }
    // The context object is not counted by reference, and with a dead peer there is nobody to
    // tell.
    if (node == 0 || p->isDead())
        return proxy;
    // A proxy stands for one count at the owner. A new proxy from the owner itself takes over the
    // count made while encoding, and an existing one passed on by a third process already has its
    // own, so neither case sends anything.
    if (fresh && !senderOwned) {
        // A reference passed on by a third process: count ours with the owner before the
        // sender can drop its own.
        p->acquire(node);
    } else if (!fresh && senderOwned) {
        // The sender counted a reference for us, but our existing proxy already holds one.
        p->release(node);
    }
    return proxy;
}

void Peer::forgetProxy(uint64_t node, BpHwBinder* proxy) {
    if (stale())
        return;
    bool owned = false;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mProxies.find(node);
        // A newer proxy for the same node may have replaced the entry in the meantime, and that
        // one must stay, so the addresses are compared without trying to promote.
        if (it != mProxies.end() && it->second.unsafe_get() == proxy)
            mProxies.erase(it);
        owned = !isDead() && node != 0;
    }
    // Must come after the block: release locks mLock itself, and a std::mutex cannot be locked
    // twice by one thread.
    if (owned)
        release(node);
}

void Transport::peerDied(const std::string& address, std::shared_ptr<Peer> which) {
    // May be null when only the address is known, as in serveConnection; then the peer is looked
    // up in the table.
    std::shared_ptr<Peer> p = std::move(which);
    std::vector<sp<BHwBinder>> drops;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mPeers.find(address);
        if (p == nullptr && it != mPeers.end())
            p = it->second;
        for (auto& [id, n] : mNodes) {
            // All references of the dead peer go at once, whatever their count. An object that
            // still has other holders keeps its strong reference.
            if (n.holders.erase(address) && n.holders.empty() && n.strong != nullptr) {
                drops.push_back(std::move(n.strong));
            }
        }
    }
    // Runs the destructors here, after mLock is released, because they need it in forgetNode.
    drops.clear();
    if (p == nullptr || !p->markDead())
        return;
    // Strong references keep the proxies alive while they are notified. The obituaries are sent
    // without the peer's lock, which forgetProxy takes as well.
    std::vector<sp<BpHwBinder>> proxies;
    {
        std::lock_guard<std::mutex> lock(p->mLock);
        for (auto& [node, weak] : p->mProxies) {
            sp<BpHwBinder> strong = weak.promote();
            if (strong != nullptr)
                proxies.push_back(strong);
        }
    }
    for (auto& proxy : proxies)
        proxy->sendObituary();
}

void Transport::acceptLoop(int listenFd) {
    for (;;) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
                // Without a free descriptor the pending connection stays queued and accept would
                // fail again at once, so the pause keeps the loop from spinning. Errors not listed
                // here end the loop.
                if (errno == EMFILE || errno == ENFILE)
                    usleep(1000);
                continue;
            }
            return;
        }
        registerFd(fd);
        // With a thread for each connection, a call that blocks holds up only its own connection.
        std::thread(&Transport::serveConnection, this, fd).detach();
    }
}

void Transport::serveConnection(int fd) {
    // Process and user id come from the kernel, not from what the peer writes, and are what the
    // called object later sees as its caller.
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !peerIsTrusted(fd)) {
        closeFd(fd);
        return;
    }
    std::string caller;
    Message hello;
    if (receiveMessage(fd, &hello) != OK || hello.type != FrameType::kHello ||
        hello.payload.empty() || hello.payload.size() > 107) {
        closeFd(fd);
        return;
    }
    // The name under which the peer's references are counted and dropped, and the address its
    // codec compares with.
    caller.assign(hello.payload.begin(), hello.payload.end());
    for (;;) {
        Message msg;
        if (receiveMessage(fd, &msg) != OK)
            break;
        switch (msg.type) {
            case FrameType::kTransaction:
                handleTransaction(fd, caller, cred.pid, cred.uid, msg);
                break;
            case FrameType::kAcquire: {
                // The strong reference is held while addRemoteRef runs, so the object cannot
                // disappear between the lookup and the count.
                sp<BHwBinder> node = lookupNode(msg.node);
                if (node != nullptr)
                    addRemoteRef(msg.node, caller);
                const status_t status = node != nullptr ? status_t(OK) : status_t(DEAD_OBJECT);
                const uint32_t code = static_cast<uint32_t>(status);
                // Let go before the answer is sent, so that this thread no longer holds the object
                // when the caller goes on.
                node.clear();
                sendMessage(fd, FrameType::kAcquireDone, code, 0, msg.node, nullptr, 0, {});
                break;
            }
            case FrameType::kRelease:
                removeRemoteRef(msg.node, caller);
                break;
            default:
                // A peer that breaks the protocol loses its connection.
                closeFd(fd);
                peerDied(caller);
                return;
        }
    }
    closeFd(fd);
    peerDied(caller);
}

void Transport::handleTransaction(int fd, const std::string& caller, pid_t pid, uid_t uid,
                                  Message& msg) {
    const bool oneway = msg.txFlags & IBinder::FLAG_ONEWAY;
    // Sends the one reply of a synchronous call and does nothing for a one-way call. If the reply
    // cannot be serialised, the error status goes out without any payload.
    auto answer = [&](status_t status, const Parcel* reply) {
        if (oneway)
            return;
        std::vector<uint8_t> bytes;
        std::vector<int> fds;
        if (status == OK && reply != nullptr) {
            PeerCodec codec(this, caller);
            status = BinderCodec::serialize(*reply, &codec, &bytes, &fds);
            if (status != OK)
                bytes.clear(), fds.clear();
        }
        sendMessage(fd, FrameType::kReply, static_cast<uint32_t>(status), 0, 0, bytes.data(),
                    bytes.size(), fds);
    };

    sp<BHwBinder> target = lookupNode(msg.node);
    if (target == nullptr) {
        answer(DEAD_OBJECT, nullptr);
        return;
    }
    Parcel data;
    PeerCodec codec(this, caller);
    status_t err = BinderCodec::deserialize(msg.payload.data(), msg.payload.size(),
                                            std::move(msg.fds), &codec, &data);
    // The descriptors have been handed over with the move; clearing makes sure that msg no longer
    // lists them.
    msg.fds.clear();
    if (err != OK) {
        answer(err, nullptr);
        return;
    }
    IPCThreadState::CallScope scope(pid, uid);
    Parcel reply;
    bool replied = false;
    // Lets the target answer while dispatch is still running, so the caller can go on before the
    // target returns. Further calls are ignored, as the caller expects a single reply.
    IBinder::TransactCallback callback = [&](Parcel& r) {
        if (replied)
            return;
        replied = true;
        answer(OK, &r);
    };
    err = target->dispatch(msg.code, data, &reply, msg.txFlags, callback);
    // If the callback was not used, the result of dispatch becomes the answer, with the reply
    // parcel only on success. After an early answer that result is dropped.
    if (!replied)
        answer(err, err == OK ? &reply : nullptr);
}

void Transport::watch(int fd, const std::shared_ptr<Peer>& p) {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(mWatchLock);
        mWatched.emplace_back(fd, p);
        if (!mWatching) {
            mWatching = true;
            mWakeFd = eventfd(0, EFD_CLOEXEC);
            registerFd(mWakeFd);
            start = true;
        }
    }
    // A new thread reads the list from the start. A running one may be blocked in poll with its
    // old list and has to be woken to see the addition.
    if (start) {
        std::thread(&Transport::watchLoop, this).detach();
    } else {
        uint64_t one = 1;
        ssize_t ignored = ::write(mWakeFd, &one, sizeof(one));
        (void)ignored;
    }
}

void Transport::unwatch(int fd) {
    std::lock_guard<std::mutex> lock(mWatchLock);
    for (auto it = mWatched.begin(); it != mWatched.end(); ++it) {
        if (it->first == fd) {
            mWatched.erase(it);
            break;
        }
    }
    // Wakes the watcher so that it builds its list again without this descriptor.
    if (mWakeFd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = ::write(mWakeFd, &one, sizeof(one));
        (void)ignored;
    }
}

void Transport::watchLoop() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::weak_ptr<Peer>> peers;
        {
            std::lock_guard<std::mutex> lock(mWatchLock);
            fds.push_back({mWakeFd, POLLIN, 0});
            // An empty entry for the wake descriptor, so that peers[i] belongs to fds[i]
            // throughout.
            peers.emplace_back();
            for (auto& [fd, p] : mWatched) {
                fds.push_back({fd, POLLIN | POLLRDHUP, 0});
                peers.push_back(p);
            }
        }
        // Waits without a time limit on a copy of the list, with mWatchLock free, so watch and
        // unwatch can work in the meantime.
        int n = poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            // Reading sets the counter back to zero, so several wakes that piled up are settled by
            // one pass.
            ssize_t ignored = ::read(mWakeFd, &v, sizeof(v));
            (void)ignored;
        }
        std::vector<std::shared_ptr<Peer>> dead;
        {
            std::lock_guard<std::mutex> lock(mWatchLock);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                // Nothing is ever sent to us on a monitor connection: anything readable is its
                // end, as is a closed descriptor (the peer was already found dead).
                auto p = peers[i].lock();
                // A peer that no longer exists has nothing to report, but its entry is still
                // removed below.
                if (p != nullptr)
                    dead.push_back(p);
                // An ended connection stays readable, so poll would return at once on each round
                // if the entry remained.
                for (auto it = mWatched.begin(); it != mWatched.end(); ++it) {
                    if (it->first == fds[i].fd) {
                        mWatched.erase(it);
                        break;
                    }
                }
            }
        }
        // Done after mWatchLock is released, since peerDied reaches unwatch through markDead and
        // that takes the same lock.
        for (const auto& p : dead)
            peerDied(p->address(), p);
    }
}

}  // namespace details
}  // namespace hardware
}  // namespace android
