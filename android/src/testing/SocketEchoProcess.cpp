/*
 * Forks a child that sends back each packet it receives, so that roundTrip can check a packet
 * crosses a process boundary unchanged. The constructor sets mPid and mFd only once both
 * socketpair and fork have succeeded; otherwise roundTrip returns false.
 */
#include <androidtest/SocketEchoProcess.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace android {
namespace test {

namespace {
constexpr size_t kMaxDatagram = 65536;
}

SocketEchoProcess::SocketEchoProcess() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(sv[0]);
        std::vector<char> buf(kMaxDatagram);
        for (;;) {
            ssize_t n = recv(sv[1], buf.data(), buf.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(0);
            if (send(sv[1], buf.data(), size_t(n), MSG_NOSIGNAL) != n)
                _exit(1);
        }
    }
    // With the child holding the only other end, its death makes recv in roundTrip return 0
    // instead of blocking.
    close(sv[1]);
    if (pid < 0) {
        close(sv[0]);
        return;
    }
    mPid = pid;
    mFd = sv[0];
}

SocketEchoProcess::~SocketEchoProcess() {
    if (mFd >= 0)
        close(mFd);
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        int status;
        // Reaps the killed child so that it does not stay a zombie.
        waitpid(mPid, &status, 0);
    }
}

bool SocketEchoProcess::roundTrip(const void* data, size_t size) {
    // An empty packet would reach the child as n == 0, which it takes for a closed socket and
    // exits.
    if (mFd < 0 || size == 0 || size > kMaxDatagram)
        return false;
    if (send(mFd, data, size, MSG_NOSIGNAL) != ssize_t(size))
        return false;
    char buf[kMaxDatagram];
    ssize_t n;
    do {
        n = recv(mFd, buf, sizeof(buf), 0);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(size) && memcmp(buf, data, size) == 0;
}

}  // namespace test
}  // namespace android
