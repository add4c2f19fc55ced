#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <hwbinder/IBinder.h>
#include <utils/RefBase.h>

namespace android {
namespace hardware {

namespace details {
class Transport;
}

// The process's side of the binder transport. Each process has an address (an abstract
// Unix-domain socket name); it starts serving it, from a thread per connection, when it first
// sends one of its own objects to another process or when startThreadPool is called. A forked
// child gets a fresh ProcessState (and drops the parent's connections) on first use.
class ProcessState : public virtual RefBase {
  public:
    static sp<ProcessState> self();

    void startThreadPool();
    bool isThreadPoolStarted() const;
    // Kept for callers; connections are served by one thread each, so maxThreads is not a cap.
    status_t setThreadPoolConfiguration(size_t maxThreads, bool callerJoinsPool);
    size_t getMaxThreads() const;

    // This process's address.
    const std::string& address() const;

    // The object a process serves at node 0 (the service manager's). Null when nothing serves
    // the address.
    sp<IBinder> getContextObject(const std::string& address);
    // Serves object at node 0, at serviceManagerAddress() besides the own address; false when
    // that address is taken.
    bool becomeContextManager(const sp<BHwBinder>& object);

    // The address of the service-manager process: $HWSERVICEMANAGER_ADDRESS, else
    // "hwservicemanager".
    static std::string serviceManagerAddress();

    details::Transport& transport();

    ~ProcessState() override;

  private:
    ProcessState();
    std::unique_ptr<details::Transport> mTransport;
    bool mThreadPoolStarted = false;
    size_t mMaxThreads = 0;
    mutable std::mutex mLock;
};

}  // namespace hardware
}  // namespace android
