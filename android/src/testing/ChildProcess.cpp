#include <androidtest/ChildProcess.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace android {
namespace test {

ChildProcess::ChildProcess(std::function<int()> body, Start start) {
    int gate[2] = {-1, -1};
    if (start == Start::kOnRelease && pipe2(gate, O_CLOEXEC) != 0)
        return;
    fflush(nullptr);
    mPid = fork();
    if (mPid == 0) {
        if (gate[0] >= 0) {
            close(gate[1]);
            char c;
            ssize_t n;
            do {
                n = read(gate[0], &c, 1);
            } while (n < 0 && errno == EINTR);
            close(gate[0]);
            if (n != 1)
                _exit(127);
        }
        int code = body();
        _exit(code);
    }
    if (gate[0] >= 0) {
        close(gate[0]);
        mGate = gate[1];
    }
}

ChildProcess::~ChildProcess() {
    kill();
    if (mGate >= 0)
        close(mGate);
}

void ChildProcess::release() {
    if (mGate < 0)
        return;
    ssize_t n = write(mGate, "g", 1);
    (void)n;
    close(mGate);
    mGate = -1;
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
