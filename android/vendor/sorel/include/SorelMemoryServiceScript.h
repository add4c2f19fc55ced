// Test side of the memory-service stand-in: every call is recorded as a line of text, and the
// answers come from here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <SorelMemoryService.h>

namespace android {
namespace testing {

struct SorelMemoryServiceScript {
    bool hasDecCP = false;
    bool isMonoInternalSpeaker = false;
    bool getMevEnabled = false;
    bool isSharedParam = false;
    int32_t setMevParam = 0;
    // Fills reply and gives the status.
    std::function<int32_t(const uint8_t*, size_t, uint8_t*, size_t)> getMevParam;
    int32_t getAvailableTuningDevicesLen = 0;
    std::string availableTuningDevices;
    std::string selectedTuningDevice;
    int32_t getActiveDevice = 0;
    std::function<bool(KeyedVector<audio_devices_t, sorel::MevParamCache*>&, bool, int32_t&)>
        getStoredParams;

    std::vector<std::string> calls;  // "name arg arg ...", bytes in hex
    int instances = 0;               // services alive
};

// The process's script (reset by the tests).
SorelMemoryServiceScript& sorelScript();
void resetSorelScript();

}  // namespace testing
}  // namespace android
