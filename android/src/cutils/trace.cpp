#include <cutils/trace.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include <androidtest/TraceRecorder.h>
#include <cutils/properties.h>

std::atomic<bool> atrace_is_ready{false};
std::atomic<uint64_t> atrace_enabled_tags{ATRACE_TAG_NEVER};

namespace android {
namespace test {
namespace {

std::mutex& traceLock() {
    static std::mutex lock;
    return lock;
}

// Events since the first recorder of the process; recorders clear it.
std::vector<TraceEvent>& traceEvents() {
    static std::vector<TraceEvent> events;
    return events;
}

int& recorderCount() {
    static int count = 0;
    return count;
}

pid_t currentTid() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

}  // namespace

void recordTrace(bool begin, const char* name) {
    std::lock_guard<std::mutex> lock(traceLock());
    if (recorderCount() == 0)
        return;
    traceEvents().push_back({begin, begin && name ? name : "", currentTid()});
}

TraceRecorder::TraceRecorder(uint64_t enabledTags)
    : mSavedTags(atrace_enabled_tags.load()), mSavedReady(atrace_is_ready.load()) {
    {
        std::lock_guard<std::mutex> lock(traceLock());
        ++recorderCount();
        traceEvents().clear();
    }
    atrace_enabled_tags.store(enabledTags);
    atrace_is_ready.store(true);
}

TraceRecorder::~TraceRecorder() {
    atrace_enabled_tags.store(mSavedTags);
    atrace_is_ready.store(mSavedReady);
    std::lock_guard<std::mutex> lock(traceLock());
    --recorderCount();
}

std::vector<TraceEvent> TraceRecorder::events() const {
    std::lock_guard<std::mutex> lock(traceLock());
    return traceEvents();
}

std::vector<std::string> TraceRecorder::begins() const {
    std::vector<std::string> names;
    for (const auto& e : events()) {
        if (e.begin)
            names.push_back(e.name);
    }
    return names;
}

size_t TraceRecorder::endCount() const {
    size_t n = 0;
    for (const auto& e : events())
        n += !e.begin;
    return n;
}

void TraceRecorder::clear() {
    std::lock_guard<std::mutex> lock(traceLock());
    traceEvents().clear();
}

}  // namespace test
}  // namespace android

extern "C" void atrace_setup() {
    char value[PROPERTY_VALUE_MAX];
    property_get(ATRACE_ENABLE_PROPERTY, value, "0");
    atrace_enabled_tags.store(strtoull(value, nullptr, 0));
    atrace_is_ready.store(true, std::memory_order_release);
}

extern "C" void atrace_begin_body(const char* name) {
    android::test::recordTrace(true, name);
}

extern "C" void atrace_end_body() {
    android::test::recordTrace(false, nullptr);
}
