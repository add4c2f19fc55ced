#include <log/log.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <androidtest/LogRecorder.h>

namespace android {
namespace test {

struct LogRecorder::State {
    std::vector<LogEntry> entries;
};

namespace {

std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

std::vector<LogRecorder::State*>& recorders() {
    static std::vector<LogRecorder::State*> list;
    return list;
}

char priorityLetter(int prio) {
    static const char kLetters[] = "??VDIWEFS";
    return prio >= 0 && prio <= ANDROID_LOG_SILENT ? kLetters[prio] : '?';
}

}  // namespace

// Hands a line to the recorders; false when none is listening.
bool recordLogLine(int prio, const char* tag, const char* text) {
    std::lock_guard<std::mutex> lock(sinkLock());
    if (recorders().empty())
        return false;
    for (auto* state : recorders())
        state->entries.push_back({prio, tag ? tag : "", text});
    return true;
}

LogRecorder::LogRecorder() : mState(new State) {
    std::lock_guard<std::mutex> lock(sinkLock());
    recorders().push_back(mState);
}

LogRecorder::~LogRecorder() {
    {
        std::lock_guard<std::mutex> lock(sinkLock());
        auto& list = recorders();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it == mState) {
                list.erase(it);
                break;
            }
        }
    }
    delete mState;
}

std::vector<LogEntry> LogRecorder::entries() const {
    std::lock_guard<std::mutex> lock(sinkLock());
    return mState->entries;
}

bool LogRecorder::contains(int priority, const std::string& tag, const std::string& message) const {
    std::lock_guard<std::mutex> lock(sinkLock());
    for (const auto& e : mState->entries) {
        if (e.priority == priority && e.tag == tag && e.message == message)
            return true;
    }
    return false;
}

void LogRecorder::clear() {
    std::lock_guard<std::mutex> lock(sinkLock());
    mState->entries.clear();
}

void writeLogLine(int prio, const char* tag, const char* text) {
    bool recorded = recordLogLine(prio, tag, text);
    if (recorded && prio < ANDROID_LOG_FATAL)
        return;
    if (prio < ANDROID_LOG_INFO)
        return;
    std::string line;
    line += priorityLetter(prio);
    line += ' ';
    line += std::to_string(getpid());
    line += ' ';
    line += tag ? tag : "";
    line += ": ";
    line += text;
    line += '\n';
    // One write, so that lines of several threads do not interleave.
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

}  // namespace test
}  // namespace android

extern "C" {

int __android_log_write(int prio, const char* tag, const char* text) {
    android::test::writeLogLine(prio, tag, text ? text : "");
    return 1;
}

int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof(buf), fmt, ap);
    return __android_log_write(prio, tag, buf);
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = __android_log_vprint(prio, tag, fmt, ap);
    va_end(ap);
    return r;
}

void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
    char buf[1024];
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof(buf), fmt, ap);
        va_end(ap);
    } else if (cond) {
        snprintf(buf, sizeof(buf), "Assertion failed: %s", cond);
    } else {
        snprintf(buf, sizeof(buf), "Unspecified assertion failed");
    }
    __android_log_write(ANDROID_LOG_FATAL, tag, buf);
    abort();
}

}  // extern "C"
