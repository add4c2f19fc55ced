// The audio vendor's memory service: keeps the audio-effects parameters and the tuning devices.
// The parameter service forwards every call here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <utils/KeyedVector.h>
#include <utils/RefBase.h>
#include <vendor/sorel/hardware/ruv/1.0/IRuvCallbacks.h>
#include <vendor/sorel/hardware/ruv/1.0/types.h>

namespace sorel {
class MevParamCache;
typedef int32_t MevParameterId;
}  // namespace sorel

namespace android {

typedef uint32_t audio_devices_t;

class SorelMemoryService : public virtual RefBase {
  public:
    using IRuvCallbacks = ::vendor::sorel::hardware::ruv::V1_0::IRuvCallbacks;
    using SorelClientType = ::vendor::sorel::hardware::ruv::V1_0::SorelClientType;

    SorelMemoryService();
    ~SorelMemoryService() override;

    void registerClient(const sp<IRuvCallbacks>& callback, SorelClientType type, uint32_t uid);
    void unregisterClient(const sp<IRuvCallbacks>& callback, SorelClientType type, uint32_t uid);
    bool hasDecCP();
    bool isMonoInternalSpeaker();
    bool getMevEnabled();
    bool isSharedParam(sorel::MevParameterId id);
    // Adds a cache of each audio device's stored parameters to caches (made with new; the caller
    // deletes them); may update value.
    bool getStoredParams(KeyedVector<audio_devices_t, sorel::MevParamCache*>& caches, bool flag,
                         int32_t& value);
    int32_t setMevParam(const uint8_t* param, size_t length);
    // Answers the request into reply, which holds replyLength bytes.
    int32_t getMevParam(const uint8_t* request, size_t length, uint8_t* reply, size_t replyLength);
    int32_t getAvailableTuningDevicesLen(int32_t port);
    // Fills at most length bytes of devices; gives how many it filled.
    int32_t getAvailableTuningDevices(uint8_t* devices, int32_t length);
    std::string getSelectedTuningDevice(int32_t port);
    void setSelectedTuningDevice(int32_t port, const uint8_t* device, size_t length);
    void setActiveDevice(audio_devices_t device);
    int32_t getActiveDevice();
};

}  // namespace android
