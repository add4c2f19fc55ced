// The audio-effects parameter service: every call goes to the audio vendor's memory service.
// An outside service process constructs it.
#pragma once

#include <SorelMemoryService.h>
#include <vendor/sorel/hardware/ruv/1.0/IRuv.h>
#include <vendor/sorel/hardware/ruv/1.0/IRuvCallbacks.h>

#define RUV_EXPORT __attribute__((visibility("default")))

namespace vendor {
namespace sorel {
namespace hardware {
namespace ruv {
namespace V1_0 {
namespace implementation {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;

class RUV_EXPORT Ruv : public IRuv {
  public:
    Ruv();
    ~Ruv() override;

    Return<void> registerClient(const sp<IRuvCallbacks>& callback, SorelClientType type,
                                uint32_t uid) override;
    Return<void> unregisterClient(const sp<IRuvCallbacks>& callback, SorelClientType type,
                                  uint32_t uid) override;
    Return<bool> hasDecCP() override;
    Return<bool> isMonoInternalSpeaker() override;
    Return<bool> getMevEnabled() override;
    Return<bool> isSharedParam(int32_t parameterId) override;
    Return<void> getStoredParams(bool flag, int32_t value, getStoredParams_cb _hidl_cb) override;
    Return<int32_t> setMevParam(const hidl_vec<uint8_t>& param) override;
    Return<void> getMevParam(const hidl_vec<uint8_t>& request, getMevParam_cb _hidl_cb) override;
    Return<int32_t> getAvailableTuningDevicesLen(int32_t port) override;
    Return<void> getAvailableTuningDevices(int32_t length,
                                           getAvailableTuningDevices_cb _hidl_cb) override;
    Return<void> getSelectedTuningDevice(int32_t port,
                                         getSelectedTuningDevice_cb _hidl_cb) override;
    Return<void> setSelectedTuningDevice(int32_t port, const hidl_vec<uint8_t>& device) override;
    Return<void> setActiveDevice(uint32_t device) override;
    Return<int32_t> getActiveDevice() override;

  protected:
    void onFirstRef() override;

  private:
    sp<::android::SorelMemoryService> mService;
};

class RUV_EXPORT RuvCallbacks : public IRuvCallbacks {
  public:
    Return<void> onMevParamUpdate(const hidl_vec<uint8_t>& param) override;
};

}  // namespace implementation
}  // namespace V1_0
}  // namespace ruv
}  // namespace hardware
}  // namespace sorel
}  // namespace vendor
