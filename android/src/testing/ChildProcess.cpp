#include <androidtest/ChildProcess.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace android {
namespace test {

ChildProcess::ChildProcess(std::function<int()> body) {
    fflush(nullptr);
    mPid = fork();
    if (mPid == 0) {
        int code = body();
        _exit(code);
    }
}

ChildProcess::~ChildProcess() {
    kill();
}

void ChildProcess::kill() {
    if (mPid <= 0 || mReaped)
        return;
    ::kill(mPid, SIGKILL);
    int status = 0;
    if (waitpid(mPid, &status, 0) == mPid) {
        mReaped = true;
        mStatus = status;
    }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (mPid <= 0)
        return -1;
    if (mReaped)
        return mStatus;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(mPid, &status, WNOHANG);
        if (r == mPid) {
            mReaped = true;
            mStatus = status;
            return status;
        }
        if (r < 0 || std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace test
}  // namespace android
