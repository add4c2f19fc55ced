// The eSE power manager: keeps the embedded secure element powered while at least one client
// process holds it, through the NFC controller's device node.
#pragma once

#include <cstdint>

#include <hidl/HidlSupport.h>
#include <vendor/orv/esepowermanager/1.0/IEsePowerManager.h>

namespace vendor {
namespace orv {
namespace esepowermanager {
namespace V1_0 {
namespace implementation {

using ::android::sp;
using ::android::wp;
using ::android::hardware::Return;
using ::android::hidl::base::V1_0::IBase;

class EsePowerManager;

// Tells the manager that a holder's process died. It holds the manager weakly; the holders are
// the process's, so a death is still handled when the manager itself is gone.
class EsePowerManagerDeathRecipient : public ::android::hardware::hidl_death_recipient {
  public:
    EsePowerManagerDeathRecipient(const sp<EsePowerManager>& manager, int32_t pid)
        : mManager(manager), mPid(pid) {}
    void serviceDied(uint64_t cookie, const wp<IBase>& who) override;

  private:
    wp<EsePowerManager> mManager;
    const int32_t mPid;
};

class EsePowerManager : public IEsePowerManager {
  public:
    Return<int32_t> powerOn(const sp<IBase>& callback) override;
    Return<int32_t> powerOff() override;
    Return<int32_t> getState() override;
    Return<int32_t> killall() override;

    // A holder's process died. Not part of the interface: no client can call it.
    void ClientDiedNotifier(int pid);
    // The same, without a manager.
    static void holderDied(int pid);

  private:
    sp<IBase> mLastCallback;
    sp<EsePowerManagerDeathRecipient> mLastRecipient;
};

// Forgets every holder and closes the node, as in a fresh process.
void resetEseProcessState();

extern "C" __attribute__((visibility("default"))) IEsePowerManager* HIDL_FETCH_IEsePowerManager(
    const char* name);

}  // namespace implementation
}  // namespace V1_0
}  // namespace esepowermanager
}  // namespace orv
}  // namespace vendor
