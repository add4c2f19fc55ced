#include "camera/camera_log.h"

#include <cstdlib>

namespace {

constexpr int kPropertyValueMax = 92;
constexpr int kLevelUnset = -1;
constexpr int kMaxGlobalLevel = 6;
constexpr int kFallbackLevel = 1;

int g_logLevel = kLevelUnset;

int readLevel(const char* key) {
    char value[kPropertyValueMax] = {};
    property_get(key, value, "0");
    value[kPropertyValueMax - 1] = '\0';
    return std::atoi(value);
}

}  // namespace

int sdk_getLoglevel() {
    if (g_logLevel == kLevelUnset) {
        const int global = readLevel("persist.camera.global.debug");
        const int sensor = readLevel("persist.camera.sensor.debug");
        if (global >= 0 && global <= kMaxGlobalLevel) {
            g_logLevel = global > sensor ? global : sensor;
        } else {
            g_logLevel = kFallbackLevel;
        }
    }
    return g_logLevel;
}
