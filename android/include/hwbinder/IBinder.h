#pragma once

#include <cstdint>
#include <functional>

#include <utils/Errors.h>
#include <utils/RefBase.h>

namespace android {
namespace hardware {

class BHwBinder;
class BpHwBinder;
class Parcel;

// An object that can be called through transact, in this process (BHwBinder) or in another one
// (BpHwBinder).
class IBinder : public virtual RefBase {
  public:
    enum {
        FIRST_CALL_TRANSACTION = 0x00000001,
        LAST_CALL_TRANSACTION = 0x0effffff,
        FLAG_ONEWAY = 0x00000001,
    };

    // Receives the reply of a two-way call, once, while the reply is valid.
    using TransactCallback = std::function<void(Parcel&)>;

    IBinder();

    // Sends the request; for a two-way call, fills reply and then calls callback with it. The
    // result is the callee's status (OK, or the error its onTransact gave), or a transport error
    // (DEAD_OBJECT when the serving process is gone).
    virtual status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0,
                              TransactCallback callback = nullptr) = 0;

    class DeathRecipient : public virtual RefBase {
      public:
        virtual void binderDied(const wp<IBinder>& who) = 0;
    };

    // Remote objects only: recipient->binderDied runs once when the serving process goes.
    // INVALID_OPERATION on a local object, DEAD_OBJECT when already dead.
    virtual status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                                 uint32_t flags = 0) = 0;
    // NAME_NOT_FOUND when no link matches (recipient and cookie), DEAD_OBJECT after death.
    virtual status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                                   uint32_t flags = 0,
                                   wp<DeathRecipient>* outRecipient = nullptr) = 0;

    virtual BHwBinder* localBinder();
    virtual BpHwBinder* remoteBinder();

  protected:
    virtual ~IBinder();
};

}  // namespace hardware
}  // namespace android
