#define LOG_TAG "com.velmarin.orv.ant@1.0-AntHci"

#include "AntHci.h"

#include <log/log.h>

namespace com {
namespace velmarin {
namespace orv {
namespace ant {
namespace V1_0 {
namespace implementation {

using ::android::hardware::Void;
using ::android::hardware::bluetooth::V1_0::implementation::DataHandler;
using ::android::hardware::bluetooth::V1_0::implementation::HCI_PACKET_TYPE_ANT_CTRL;
using ::android::hardware::bluetooth::V1_0::implementation::HCI_PACKET_TYPE_ANT_DATA;
using ::android::hardware::bluetooth::V1_0::implementation::TYPE_ANT;

void AntDeathRecipient::serviceDied(uint64_t, const wp<::android::hidl::base::V1_0::IBase>& who) {
    ALOGE("AntDeathRecipient::serviceDied - Ant service died");
    if (sp<AntHci> hci = mHci.promote())
        hci->clientDied(who);
}

AntHci::AntHci() : mDeathRecipient(new AntDeathRecipient(this)) {}

sp<IAntHciCallbacks> AntHci::callbacks() {
    std::lock_guard<std::mutex> lock(mLock);
    return mCallbacks;
}

Return<void> AntHci::initialize(const sp<IAntHciCallbacks>& callback) {
    ALOGI("AntHci::initialize()");
    if (callback == nullptr) {
        ALOGE("cb == nullptr! -> Unable to call initializationComplete(ERR)");
        return Void();
    }
    std::function<void()> previousUnlink;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A new client: the previous one's death must not close this session.
        previousUnlink = std::move(mUnlink);
        mUnlink = nullptr;
        mCallbacks = callback;
        mDied = false;
    }
    if (previousUnlink)
        previousUnlink();
    callback->linkToDeath(mDeathRecipient, 0);

    wp<AntHci> self(this);
    bool started = DataHandler::Init(
        TYPE_ANT,
        [self](bool status) {
            if (sp<AntHci> hci = self.promote())
                hci->onInitDone(status);
        },
        [self](HciPacketType type, const hidl_vec<uint8_t>* packet) {
            if (sp<AntHci> hci = self.promote())
                hci->onPacket(type, packet);
        });
    if (!started) {
        if (!callback->initializationComplete(Status::INITIALIZATION_ERROR).isOk())
            ALOGE("Unable to call initializationComplete(ERR)");
    }

    sp<AntDeathRecipient> recipient = mDeathRecipient;
    std::lock_guard<std::mutex> lock(mLock);
    mUnlink = [this, callback, recipient] {
        bool died;
        {
            std::lock_guard<std::mutex> lock(mLock);
            died = mDied;
        }
        if (died) {
            ALOGI("Skipping unlink call, service died.");
        } else {
            callback->unlinkToDeath(recipient);
            ALOGI(" unlink  to death recipient ");
        }
    };
    return Void();
}

void AntHci::onInitDone(bool status) {
    sp<IAntHciCallbacks> cb = callbacks();
    bool called =
        cb != nullptr &&
        cb->initializationComplete(status ? Status::SUCCESS : Status::INITIALIZATION_ERROR).isOk();
    ALOGI("AntHci::init status :%d", status);
    if (!called)
        ALOGE("Unable to call initializationComplete()");
}

void AntHci::onPacket(HciPacketType type, const hidl_vec<uint8_t>* packet) {
    sp<IAntHciCallbacks> cb = callbacks();
    if (cb == nullptr || packet == nullptr)
        return;
    switch (type) {
        case HCI_PACKET_TYPE_ANT_DATA:
            cb->antDataReceived(*packet);
            break;
        case HCI_PACKET_TYPE_ANT_CTRL:
            ALOGD("%s event type: %d", "operator()", type);
            cb->antControlReceived(*packet);
            break;
        default:
            ALOGE("%s Unexpected event type %d", "operator()", type);
            break;
    }
}

Return<void> AntHci::sendAntControl(const hidl_vec<uint8_t>& command) {
    sendDataToController(HCI_PACKET_TYPE_ANT_CTRL, command);
    return Void();
}

Return<void> AntHci::sendAntData(const hidl_vec<uint8_t>& data) {
    sendDataToController(HCI_PACKET_TYPE_ANT_DATA, data);
    return Void();
}

void AntHci::sendDataToController(HciPacketType type, const hidl_vec<uint8_t>& data) {
    if (DataHandler* handler = DataHandler::Get())
        handler->SendData(TYPE_ANT, type, data.data(), data.size());
}

Return<void> AntHci::close() {
    ALOGW("AntHci::close()");
    DataHandler::CleanUp(TYPE_ANT);
    std::function<void()> unlink;
    {
        std::lock_guard<std::mutex> lock(mLock);
        unlink = std::move(mUnlink);
        mUnlink = nullptr;
    }
    if (unlink)
        unlink();
    return Void();
}

void AntHci::clientDied(const wp<::android::hidl::base::V1_0::IBase>& who) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        // One recipient watches each client in turn; a notice already on its way when the next
        // client came must not close that client's session.
        sp<::android::hidl::base::V1_0::IBase> client = who.promote();
        if (client == nullptr || mCallbacks == nullptr ||
            client.get() != static_cast<::android::hidl::base::V1_0::IBase*>(mCallbacks.get()))
            return;
        mDied = true;
    }
    close();
}

IAntHci* HIDL_FETCH_IAntHci(const char*) {
    return new AntHci();
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace ant
}  // namespace orv
}  // namespace velmarin
}  // namespace com
