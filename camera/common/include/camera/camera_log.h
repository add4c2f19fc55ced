// Logging of the camera libraries: every line goes out at the error priority under one tag;
// LOW and DBG lines are gated by the level from the debug properties.
#pragma once

extern "C" {
// Supplied by the process that loads the camera libraries.
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int property_get(const char* key, char* value, const char* defaultValue);
}

namespace lumetra {

constexpr int kLogPriorityError = 6;
constexpr const char* kLogTag = "lu-metra";
constexpr int kLowLevelAbove = 3;
constexpr int kDbgLevelAbove = 4;

}  // namespace lumetra

// Read once per library and cached for the life of the process.
int sdk_getLoglevel();

#define CAM_ERR(fmt, ...)                                                 \
    __android_log_print(::lumetra::kLogPriorityError, ::lumetra::kLogTag, \
                        "<SENSOR><ERROR> %s: %d: " fmt, __func__,         \
                        __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define CAM_LOW(fmt, ...)                                                         \
    do {                                                                          \
        if (sdk_getLoglevel() > ::lumetra::kLowLevelAbove) {                      \
            __android_log_print(::lumetra::kLogPriorityError, ::lumetra::kLogTag, \
                                "<SENSOR><  LOW> %s: %d: " fmt, __func__,         \
                                __LINE__ __VA_OPT__(, ) __VA_ARGS__);             \
        }                                                                         \
    } while (0)
#define CAM_DBG(fmt, ...)                                                         \
    do {                                                                          \
        if (sdk_getLoglevel() > ::lumetra::kDbgLevelAbove) {                      \
            __android_log_print(::lumetra::kLogPriorityError, ::lumetra::kLogTag, \
                                "<SENSOR><  DBG> %s: %d: " fmt, __func__,         \
                                __LINE__ __VA_OPT__(, ) __VA_ARGS__);             \
        }                                                                         \
    } while (0)
