/*
 * Stands in for an object in another process: calls go to the peer under the node's number, and
 * death recipients wait here until sendObituary() tells them. mLock guards the recipient list and
 * mObitsSent, which once true stays true and makes link and unlink answer DEAD_OBJECT.
 */
#include <hwbinder/BpHwBinder.h>

#include <hwbinder/Parcel.h>
#include <hwbinder/ProcessState.h>

#include "Transport.h"

namespace android {
namespace hardware {

BpHwBinder::BpHwBinder(std::shared_ptr<details::Peer> peer, uint64_t node)
    : mPeer(std::move(peer)), mNode(node) {
    if (mPeer->isDead())
        mObitsSent = true;
}

BpHwBinder::~BpHwBinder() {
    mPeer->forgetProxy(mNode, this);
}

status_t BpHwBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                              TransactCallback callback) {
    if (reply != nullptr)
        reply->freeData();
    status_t err = mPeer->transact(mNode, code, data, reply, flags);
    if (err == OK && callback && reply != nullptr && !(flags & FLAG_ONEWAY))
        callback(*reply);
    return err;
}

status_t BpHwBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie, uint32_t) {
    if (recipient == nullptr)
        return BAD_VALUE;
    std::lock_guard<std::mutex> lock(mLock);
    if (mObitsSent)
        return DEAD_OBJECT;
    mObituaries.push_back({recipient, cookie});
    return OK;
}

status_t BpHwBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie, uint32_t,
                                   wp<DeathRecipient>* outRecipient) {
    std::lock_guard<std::mutex> lock(mLock);
    if (mObitsSent)
        return DEAD_OBJECT;
    for (auto it = mObituaries.begin(); it != mObituaries.end(); ++it) {
        // A null cookie matches any. With one recipient linked under cookies 1 and 2, a null
        // cookie removes only the first link, the one with 1.
        if (it->recipient == recipient && (cookie == nullptr || it->cookie == cookie)) {
            if (outRecipient)
                *outRecipient = it->recipient;
            mObituaries.erase(it);
            return OK;
        }
    }
    return NAME_NOT_FOUND;
}

BpHwBinder* BpHwBinder::remoteBinder() {
    return this;
}

bool BpHwBinder::isAlive() const {
    return !mPeer->isDead();
}

const std::string& BpHwBinder::peerAddress() const {
    return mPeer->address();
}

void BpHwBinder::sendObituary() {
    std::vector<Obituary> obits;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mObitsSent)
            return;
        mObitsSent = true;
        // Taken out under the lock but told after it is released, so a recipient may call
        // linkToDeath() or unlinkToDeath() from binderDied() without a deadlock.
        obits.swap(mObituaries);
    }
    wp<IBinder> self(this);
    for (auto& o : obits) {
        // The list holds recipients weakly, so one that has gone meanwhile is skipped.
        sp<DeathRecipient> r = o.recipient.promote();
        if (r != nullptr)
            r->binderDied(self);
    }
}

}  // namespace hardware
}  // namespace android
