// A memory service without the audio vendor's store behind it: it records each call and answers
// from the test's script.
#include <cstdio>
#include <mutex>

#include <SorelMemoryService.h>
#include <SorelMemoryServiceScript.h>

namespace android {

namespace testing {

namespace {
// Guards the call list, the instance count and the replacement of the script. It is not recursive,
// so record must be called without holding it.
std::mutex gMutex;
}

SorelMemoryServiceScript& sorelScript() {
    // Never deleted, so services destroyed late in process exit can still lower the instance
    // count.
    static SorelMemoryServiceScript* script = new SorelMemoryServiceScript;
    return *script;
}

void resetSorelScript() {
    std::lock_guard<std::mutex> lock(gMutex);
    // Services that outlive the reset will still lower the count when destroyed; starting again
    // from 0 with one alive would end at -1.
    int instances = sorelScript().instances;
    sorelScript() = SorelMemoryServiceScript();
    sorelScript().instances = instances;
}

}  // namespace testing

namespace {

std::string hex(const uint8_t* bytes, size_t length) {
    std::string out;
    // Room for a space, two hex digits and the terminating null.
    char b[4];
    for (size_t i = 0; i < length; ++i) {
        // The space comes before each byte, so the result can follow a call's name directly: bytes
        // 0a and ff give " 0a ff", and no bytes give an empty string.
        snprintf(b, sizeof(b), " %02x", bytes[i]);
        out += b;
    }
    return out;
}

void record(const std::string& line) {
    std::lock_guard<std::mutex> lock(testing::gMutex);
    testing::sorelScript().calls.push_back(line);
}

// Notes only whether the callback is null, not which one it is, so lines stay the same from run to
// run: " callback type=1 uid=1000".
std::string client(const sp<SorelMemoryService::IRuvCallbacks>& callback,
                   SorelMemoryService::SorelClientType type, uint32_t uid) {
    return std::string(callback != nullptr ? " callback" : " null") +
           " type=" + std::to_string(static_cast<int32_t>(type)) + " uid=" + std::to_string(uid);
}

}  // namespace

SorelMemoryService::SorelMemoryService() {
    std::lock_guard<std::mutex> lock(testing::gMutex);
    ++testing::sorelScript().instances;
}

SorelMemoryService::~SorelMemoryService() {
    std::lock_guard<std::mutex> lock(testing::gMutex);
    --testing::sorelScript().instances;
}

void SorelMemoryService::registerClient(const sp<IRuvCallbacks>& callback, SorelClientType type,
                                        uint32_t uid) {
    record("registerClient" + client(callback, type, uid));
}

void SorelMemoryService::unregisterClient(const sp<IRuvCallbacks>& callback, SorelClientType type,
                                          uint32_t uid) {
    record("unregisterClient" + client(callback, type, uid));
}

bool SorelMemoryService::hasDecCP() {
    record("hasDecCP");
    return testing::sorelScript().hasDecCP;
}

bool SorelMemoryService::isMonoInternalSpeaker() {
    record("isMonoInternalSpeaker");
    return testing::sorelScript().isMonoInternalSpeaker;
}

bool SorelMemoryService::getMevEnabled() {
    record("getMevEnabled");
    return testing::sorelScript().getMevEnabled;
}

bool SorelMemoryService::isSharedParam(sorel::MevParameterId id) {
    record("isSharedParam " + std::to_string(id));
    // One scripted answer serves all ids; the id shows up only in the recorded line.
    return testing::sorelScript().isSharedParam;
}

bool SorelMemoryService::getStoredParams(
    KeyedVector<audio_devices_t, sorel::MevParamCache*>& caches, bool flag, int32_t& value) {
    // Recorded before the script's function runs, so the line holds the number of caches and the
    // value as the caller passed them in. The flag is written as 0 or 1.
    record("getStoredParams " + std::to_string(caches.size()) + " " + std::to_string(flag) + " " +
           std::to_string(value));
    auto fill = testing::sorelScript().getStoredParams;
    // Without a scripted function the result is false, and caches and value stay as they were.
    return fill ? fill(caches, flag, value) : false;
}

int32_t SorelMemoryService::setMevParam(const uint8_t* param, size_t length) {
    record("setMevParam" + hex(param, length));
    return testing::sorelScript().setMevParam;
}

int32_t SorelMemoryService::getMevParam(const uint8_t* request, size_t length, uint8_t* reply,
                                        size_t replyLength) {
    // Request bytes 01 02 with a 16-byte reply buffer are recorded as "getMevParam 01 02 into 16".
    record("getMevParam" + hex(request, length) + " into " + std::to_string(replyLength));
    auto answer = testing::sorelScript().getMevParam;
    // Without a scripted function the status is 0 and reply is left unwritten.
    return answer ? answer(request, length, reply, replyLength) : 0;
}

int32_t SorelMemoryService::getAvailableTuningDevicesLen(int32_t port) {
    record("getAvailableTuningDevicesLen " + std::to_string(port));
    // Scripted separately from availableTuningDevices, so a test that wants the two to agree must
    // set both.
    return testing::sorelScript().getAvailableTuningDevicesLen;
}

int32_t SorelMemoryService::getAvailableTuningDevices(uint8_t* devices, int32_t length) {
    record("getAvailableTuningDevices " + std::to_string(length));
    const std::string& all = testing::sorelScript().availableTuningDevices;
    // A negative length is turned into 0 before the cast, which would otherwise make it a huge
    // size_t. With 10 bytes scripted, length 4 copies 4 and returns 4, while length -1 copies
    // nothing and returns 0.
    size_t n = std::min(all.size(), static_cast<size_t>(length > 0 ? length : 0));
    std::copy(all.begin(), all.begin() + static_cast<ptrdiff_t>(n), devices);
    return static_cast<int32_t>(n);
}

std::string SorelMemoryService::getSelectedTuningDevice(int32_t port) {
    record("getSelectedTuningDevice " + std::to_string(port));
    return testing::sorelScript().selectedTuningDevice;
}

void SorelMemoryService::setSelectedTuningDevice(int32_t port, const uint8_t* device,
                                                 size_t length) {
    record("setSelectedTuningDevice " + std::to_string(port) + hex(device, length));
}

void SorelMemoryService::setActiveDevice(audio_devices_t device) {
    record("setActiveDevice " + std::to_string(device));
}

int32_t SorelMemoryService::getActiveDevice() {
    record("getActiveDevice");
    // Comes from the script; an earlier setActiveDevice is only recorded and does not change it.
    return testing::sorelScript().getActiveDevice;
}

}  // namespace android
