#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace android {
namespace test {

// A forked process that runs body and exits with its result. The destructor kills it (SIGKILL)
// if it still runs, and reaps it.
//
// Fork before this process starts threads where you can: under qemu-user a child forked while
// other threads run can hang. A gated child is forked at once but waits for release() before it
// runs body, so it can be made early and started later.
class ChildProcess {
  public:
    enum class Start { kNow, kOnRelease };
    explicit ChildProcess(std::function<int()> body, Start start = Start::kNow);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return mPid; }
    // Lets a gated child run its body.
    void release();
    void kill();
    // The exit status (as waitpid reports it), or -1 when it has not ended within timeout.
    int wait(std::chrono::milliseconds timeout);

  private:
    pid_t mPid = -1;
    int mGate = -1;
    bool mReaped = false;
    int mStatus = 0;
};

}  // namespace test
}  // namespace android
