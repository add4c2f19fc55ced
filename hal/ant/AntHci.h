// The ANT transport: ANT messages between a client service and the controller over the vendor
// Bluetooth HCI data handler.
#pragma once

#include <functional>
#include <mutex>

#include <com/velmarin/orv/ant/1.0/IAntHci.h>
#include <com/velmarin/orv/ant/1.0/IAntHciCallbacks.h>
#include <hci/DataHandler.h>
#include <hidl/HidlSupport.h>

namespace com {
namespace velmarin {
namespace orv {
namespace ant {
namespace V1_0 {
namespace implementation {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::bluetooth::V1_0::implementation::HciPacketType;

class AntHci;

// Closes the session when the client's process dies. It holds its service weakly: the service
// owns it.
class AntDeathRecipient : public ::android::hardware::hidl_death_recipient {
  public:
    explicit AntDeathRecipient(AntHci* hci) : mHci(hci) {}
    void serviceDied(uint64_t cookie, const wp<::android::hidl::base::V1_0::IBase>& who) override;

  private:
    wp<AntHci> mHci;
};

class AntHci : public IAntHci {
  public:
    AntHci();

    Return<void> initialize(const sp<IAntHciCallbacks>& callback) override;
    Return<void> sendAntControl(const hidl_vec<uint8_t>& command) override;
    Return<void> sendAntData(const hidl_vec<uint8_t>& data) override;
    Return<void> close() override;

    void sendDataToController(HciPacketType type, const hidl_vec<uint8_t>& data);

    // The process of client `who` died: if it is still the client, the unlink step is skipped
    // and the session closes. The death of an earlier client, told late, changes nothing.
    void clientDied(const wp<::android::hidl::base::V1_0::IBase>& who);

  private:
    void onInitDone(bool status);
    void onPacket(HciPacketType type, const hidl_vec<uint8_t>* packet);
    sp<IAntHciCallbacks> callbacks();

    const sp<AntDeathRecipient> mDeathRecipient;
    // Guards the three below; calls to the client and the handler are made outside it.
    std::mutex mLock;
    sp<IAntHciCallbacks> mCallbacks;
    std::function<void()> mUnlink;
    bool mDied = false;
};

extern "C" __attribute__((visibility("default"))) IAntHci* HIDL_FETCH_IAntHci(const char* name);

}  // namespace implementation
}  // namespace V1_0
}  // namespace ant
}  // namespace orv
}  // namespace velmarin
}  // namespace com
