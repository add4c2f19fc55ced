/*
 * Keeps a process-wide list of callbacks, sorted by descending priority under one mutex, and runs
 * them in that order on each report.
 */
#include <utils/misc.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace android {
namespace {

struct SyspropCallback {
    sysprop_change_callback callback;
    int priority;
};

std::mutex& callbacksLock() {
    static std::mutex lock;
    return lock;
}

std::vector<SyspropCallback>& callbacks() {
    static std::vector<SyspropCallback> list;
    return list;
}

}  // namespace

void add_sysprop_change_callback(sysprop_change_callback cb, int priority) {
    std::lock_guard<std::mutex> lock(callbacksLock());
    auto& list = callbacks();
    // Equal priorities keep their order of registration: adding 5 to 10, 5, 1 puts it just before
    // the 1.
    auto pos = std::find_if(list.begin(), list.end(),
                            [priority](const SyspropCallback& c) { return c.priority < priority; });
    list.insert(pos, {cb, priority});
}

void report_sysprop_change() {
    std::vector<SyspropCallback> copy;
    {
        std::lock_guard<std::mutex> lock(callbacksLock());
        // Callbacks run from a copy, without the lock, so one may register another without
        // deadlock.
        copy = callbacks();
    }
    for (const auto& c : copy)
        c.callback();
}

}  // namespace android
