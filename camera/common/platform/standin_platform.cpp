// Stand-in for the platform log and system properties of the process that hosts the camera
// libraries. Lines are captured for the tests and echoed to stderr only when asked.
#include "camera/standin_platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "camera/camera_log.h"

namespace {

// Counts the terminator, so property_get returns at most 91 characters.
constexpr size_t kPropertyValueMax = 92;
constexpr size_t kLogLineMax = 1024;

struct State {
    std::mutex mutex;
    std::map<std::string, std::string> properties;
    std::map<std::string, int> reads;
    std::vector<lumetra::standin::LogLine> lines;
};

// Built on first use, so a library that logs or reads a property from its own static initialisers
// still finds it constructed.
State& state() {
    static State s;
    return s;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int __android_log_print(int prio, const char* tag,
                                                                          const char* fmt, ...) {
    char text[kLogLineMax];
    va_list args;
    va_start(args, fmt);
    // Cuts the stored text at 1023 characters but returns the full length: a 2000-character
    // message gives n = 2000.
    const int n = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The echo runs before the lock is taken, so slow stderr output does not hold up other
    // threads.
    if (std::getenv("CAMERA_STANDIN_ECHO") != nullptr) {
        std::fprintf(stderr, "%d %s %s\n", prio, tag ? tag : "", text);
    }
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.push_back({prio, tag ? tag : "", text});
    return n;
}

extern "C" __attribute__((visibility("default"))) int property_get(const char* key, char* value,
                                                                   const char* defaultValue) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string result = defaultValue ? defaultValue : "";
    if (key != nullptr) {
        // Counted before the lookup, so a key that was asked for but never set still shows in
        // propertyReads.
        ++s.reads[key];
        auto it = s.properties.find(key);
        if (it != s.properties.end()) {
            result = it->second;
        }
    }
    // Leaves room for the terminator, and cuts defaults too: 100 characters become 91 plus the
    // zero, and 91 is returned. The caller's buffer must take up to 92 bytes.
    const size_t len = std::min(result.size(), kPropertyValueMax - 1);
    std::memcpy(value, result.data(), len);
    value[len] = '\0';
    return static_cast<int>(len);
}

namespace lumetra::standin {

void setProperty(const std::string& key, const std::string& value) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.properties[key] = value;
}

void clearProperties() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.properties.clear();
    s.reads.clear();
}

int propertyReads(const std::string& key) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.reads.find(key);
    return it == s.reads.end() ? 0 : it->second;
}

std::vector<LogLine> logLines() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The copy is made under the lock, so the caller can walk it while libraries go on logging.
    return s.lines;
}

void clearLog() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.clear();
}

bool logContains(const std::string& text) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const auto& line : s.lines) {
        // Looks within one message at a time and ignores tags; text split over two log calls isn't
        // found.
        if (line.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace lumetra::standin
