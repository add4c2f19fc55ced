/*
 * Keeps one ProcessState for each process and passes its work on to the Transport it owns. self()
 * creates the instance on first use and again in a forked child; getContextObject and
 * becomeContextManager are the client and server ends of the same well-known object.
 */
#include <hwbinder/ProcessState.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

#include "Transport.h"

namespace android {
namespace hardware {
namespace {

std::mutex gSelfLock;
ProcessState* gSelf = nullptr;
pid_t gSelfPid = 0;

void lockSelf() {
    gSelfLock.lock();
}
void unlockSelf() {
    gSelfLock.unlock();
}

}  // namespace

sp<ProcessState> ProcessState::self() {
    static std::once_flag once;
    // Holding the lock across the fork keeps the child from inheriting it locked by a thread that
    // does not exist there. Parent and child then each unlock their own copy.
    std::call_once(once, [] { pthread_atfork(lockSelf, unlockSelf, unlockSelf); });
    std::lock_guard<std::mutex> lock(gSelfLock);
    if (gSelf == nullptr || gSelfPid != getpid()) {
        // The instance of a parent process stays behind unused (its threads are gone and its
        // descriptors were closed at fork); it lives, like ours, until the process ends.
        gSelf = new ProcessState();
        // An extra reference that is not given back, so the instance survives when the last caller
        // drops its sp.
        gSelf->incStrong(&gSelf);
        gSelfPid = getpid();
    }
    return gSelf;
}

ProcessState::ProcessState() : mTransport(new details::Transport()) {}

ProcessState::~ProcessState() = default;

void ProcessState::startThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mThreadPoolStarted = true;
    }
    mTransport->startServing();
}

bool ProcessState::isThreadPoolStarted() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mThreadPoolStarted;
}

status_t ProcessState::setThreadPoolConfiguration(size_t maxThreads, bool) {
    std::lock_guard<std::mutex> lock(mLock);
    mMaxThreads = maxThreads;
    return OK;
}

size_t ProcessState::getMaxThreads() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mMaxThreads;
}

const std::string& ProcessState::address() const {
    return mTransport->address();
}

sp<IBinder> ProcessState::getContextObject(const std::string& address) {
    // Node 0 is the context object of whoever serves the address. A proxy comes back even when
    // connecting failed, hence the isAlive check.
    sp<BpHwBinder> proxy = mTransport->proxyFor(address, 0, true);
    if (proxy == nullptr || !proxy->isAlive())
        return nullptr;
    return proxy;
}

bool ProcessState::becomeContextManager(const sp<BHwBinder>& object) {
    return mTransport->serveContextObject(serviceManagerAddress(), object);
}

std::string ProcessState::serviceManagerAddress() {
    const char* env = getenv("HWSERVICEMANAGER_ADDRESS");
    return env != nullptr && *env != '\0' ? env : "hwservicemanager";
}

details::Transport& ProcessState::transport() {
    return *mTransport;
}

}  // namespace hardware
}  // namespace android
