#include <cutils/properties.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex& propertiesLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::string>& properties() {
    static std::map<std::string, std::string> map;
    return map;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    std::string found;
    bool have = false;
    if (key != nullptr) {
        std::lock_guard<std::mutex> lock(propertiesLock());
        auto it = properties().find(key);
        if (it != properties().end() && !it->second.empty()) {
            found = it->second;
            have = true;
        }
    }
    if (!have && default_value != nullptr) {
        found = default_value;
        have = true;
    }
    size_t len = have ? std::min(found.size(), size_t(PROPERTY_VALUE_MAX - 1)) : 0;
    memcpy(value, found.data(), len);
    value[len] = '\0';
    return static_cast<int>(len);
}

extern "C" int property_set(const char* key, const char* value) {
    if (key == nullptr || strlen(key) >= PROPERTY_KEY_MAX * 4)
        return -1;
    const char* v = value ? value : "";
    if (strlen(v) >= PROPERTY_VALUE_MAX)
        return -1;
    std::lock_guard<std::mutex> lock(propertiesLock());
    properties()[key] = v;
    return 0;
}

bool property_get_bool(const char* key, bool default_value) {
    char buf[PROPERTY_VALUE_MAX];
    property_get(key, buf, "");
    static const char* kTrue[] = {"1", "y", "yes", "on", "true"};
    static const char* kFalse[] = {"0", "n", "no", "off", "false"};
    for (const char* t : kTrue) {
        if (strcmp(buf, t) == 0)
            return true;
    }
    for (const char* f : kFalse) {
        if (strcmp(buf, f) == 0)
            return false;
    }
    return default_value;
}

int64_t property_get_int64(const char* key, int64_t default_value) {
    char buf[PROPERTY_VALUE_MAX];
    if (property_get(key, buf, "") == 0)
        return default_value;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(buf, &end, 0);
    if (errno != 0 || end == buf || *end != '\0')
        return default_value;
    return v;
}

int32_t property_get_int32(const char* key, int32_t default_value) {
    int64_t v = property_get_int64(key, default_value);
    if (v < INT32_MIN || v > INT32_MAX)
        return default_value;
    return static_cast<int32_t>(v);
}
