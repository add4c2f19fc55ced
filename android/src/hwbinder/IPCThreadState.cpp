/*
 * Keeps the caller's pid and uid per thread. CallScope replaces them for its lifetime and then
 * restores the earlier pair, so scopes can nest but must end on the thread they began on; with
 * nothing set, the getters answer with the process's own ids.
 */
#include <hwbinder/IPCThreadState.h>

#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace android {
namespace hardware {

IPCThreadState* IPCThreadState::self() {
    static thread_local IPCThreadState state;
    return &state;
}

IPCThreadState::IPCThreadState() : mCallingPid(-1), mCallingUid(uid_t(-1)) {}

pid_t IPCThreadState::getCallingPid() const {
    return mCallingPid >= 0 ? mCallingPid : getpid();
}

uid_t IPCThreadState::getCallingUid() const {
    return mCallingUid != uid_t(-1) ? mCallingUid : getuid();
}

void IPCThreadState::joinThreadPool(bool) {
    static std::mutex lock;
    static std::condition_variable never;
    std::unique_lock<std::mutex> l(lock);
    // The condition is local and never notified; the loop absorbs spurious wakeups, so this call
    // does not return.
    for (;;)
        never.wait(l);
}

IPCThreadState::CallScope::CallScope(pid_t pid, uid_t uid) {
    IPCThreadState* s = IPCThreadState::self();
    savedPid = s->mCallingPid;
    savedUid = s->mCallingUid;
    s->mCallingPid = pid;
    s->mCallingUid = uid;
}

IPCThreadState::CallScope::~CallScope() {
    IPCThreadState* s = IPCThreadState::self();
    s->mCallingPid = savedPid;
    s->mCallingUid = savedUid;
}

}  // namespace hardware
}  // namespace android
