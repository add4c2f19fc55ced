#define LOG_TAG "RUVService"

#include "Ruv.h"

#include <log/log.h>
#include <sorel/MevParamCache.h>

#include <algorithm>
#include <string>

namespace vendor {
namespace sorel {
namespace hardware {
namespace ruv {
namespace V1_0 {
namespace implementation {

using ::android::hardware::Void;

Ruv::Ruv() = default;
Ruv::~Ruv() = default;

void Ruv::onFirstRef() {
    mService = new ::android::SorelMemoryService;
}

// The uid is the client's own word for who it is; the memory service must not take it as proof.
Return<void> Ruv::registerClient(const sp<IRuvCallbacks>& callback, SorelClientType type,
                                 uint32_t uid) {
    ALOGI("registerClient type = %d, uid = %x", static_cast<int32_t>(type), uid);
    mService->registerClient(callback, type, uid);
    return Void();
}

Return<void> Ruv::unregisterClient(const sp<IRuvCallbacks>& callback, SorelClientType type,
                                   uint32_t uid) {
    ALOGI("unregisterClient type = %d, uid = %x", static_cast<int32_t>(type), uid);
    mService->unregisterClient(callback, type, uid);
    return Void();
}

Return<bool> Ruv::hasDecCP() {
    return mService->hasDecCP();
}

Return<bool> Ruv::isMonoInternalSpeaker() {
    return mService->isMonoInternalSpeaker();
}

Return<bool> Ruv::getMevEnabled() {
    return mService->getMevEnabled();
}

Return<bool> Ruv::isSharedParam(int32_t parameterId) {
    return mService->isSharedParam(parameterId);
}

Return<void> Ruv::getStoredParams(bool flag, int32_t value, getStoredParams_cb _hidl_cb) {
    ::android::KeyedVector<::android::audio_devices_t, ::sorel::MevParamCache*> caches;
    bool result = mService->getStoredParams(caches, flag, value);

    hidl_vec<int32_t> values{value};
    std::vector<KeyValue_AudioDevice_MevParamCache> devices;
    for (size_t i = 0; i < caches.size(); ++i) {
        ::sorel::MevParamCache* cache = caches.valueAt(i);
        if (cache == nullptr)
            continue;  // a device without a cache has nothing stored
        KeyValue_AudioDevice_MevParamCache device;
        device.audioDevice = caches.keyAt(i);
        std::vector<KeyValue_MevParameterId_ValueCache> params;
        for (size_t j = 0; j < cache->size(); ++j) {
            const ::sorel::MevParamCache::Cache* c = cache->cacheAt(j);
            if (c == nullptr)
                continue;
            KeyValue_MevParameterId_ValueCache param;
            param.parameterId = cache->idAt(j);
            param.values = hidl_vec<int32_t>(c->values, c->values + c->count);
            params.push_back(std::move(param));
        }
        device.caches = params;
        devices.push_back(std::move(device));
        delete cache;
    }
    _hidl_cb(result, values, hidl_vec<KeyValue_AudioDevice_MevParamCache>(devices));
    return Void();
}

Return<int32_t> Ruv::setMevParam(const hidl_vec<uint8_t>& param) {
    return mService->setMevParam(param.data(), param.size());
}

Return<void> Ruv::getMevParam(const hidl_vec<uint8_t>& request, getMevParam_cb _hidl_cb) {
    hidl_vec<uint8_t> reply(request.size());
    int32_t status =
        mService->getMevParam(request.data(), request.size(), reply.data(), reply.size());
    _hidl_cb(status, reply);
    return Void();
}

Return<int32_t> Ruv::getAvailableTuningDevicesLen(int32_t port) {
    return mService->getAvailableTuningDevicesLen(port);
}

Return<void> Ruv::getAvailableTuningDevices(int32_t length, getAvailableTuningDevices_cb _hidl_cb) {
    hidl_vec<uint8_t> devices;
    if (length > 0) {
        devices.resize(static_cast<size_t>(length));
        int32_t filled = mService->getAvailableTuningDevices(devices.data(), length);
        devices.resize(static_cast<size_t>(std::clamp(filled, 0, length)));
    }
    _hidl_cb(devices);
    return Void();
}

Return<void> Ruv::getSelectedTuningDevice(int32_t port, getSelectedTuningDevice_cb _hidl_cb) {
    ALOGI("getSelectedTuningDevice called with port=%d.", port);
    std::string device = mService->getSelectedTuningDevice(port);
    _hidl_cb(hidl_vec<uint8_t>(device.begin(), device.end()));
    return Void();
}

Return<void> Ruv::setSelectedTuningDevice(int32_t port, const hidl_vec<uint8_t>& device) {
    mService->setSelectedTuningDevice(port, device.data(), device.size());
    return Void();
}

Return<void> Ruv::setActiveDevice(uint32_t device) {
    ALOGD("setActiveDevice called with device = 0x%X", device);
    mService->setActiveDevice(device);
    return Void();
}

Return<int32_t> Ruv::getActiveDevice() {
    return mService->getActiveDevice();
}

Return<void> RuvCallbacks::onMevParamUpdate(const hidl_vec<uint8_t>&) {
    return Void();
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace ruv
}  // namespace hardware
}  // namespace sorel
}  // namespace vendor
