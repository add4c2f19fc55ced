#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace android {
namespace test {

// A forked process that runs body and exits with its result. The destructor kills it (SIGKILL)
// if it still runs, and reaps it.
class ChildProcess {
  public:
    explicit ChildProcess(std::function<int()> body);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return mPid; }
    void kill();
    // The exit status (as waitpid reports it), or -1 when it has not ended within timeout.
    int wait(std::chrono::milliseconds timeout);

  private:
    pid_t mPid = -1;
    bool mReaped = false;
    int mStatus = 0;
};

}  // namespace test
}  // namespace android
