#pragma once

#include <sys/types.h>

#include <cstddef>

namespace android {
namespace test {

// The bare request-and-reply baseline of the binder transport's benchmarks: a forked process
// that answers every datagram on an AF_UNIX SOCK_SEQPACKET socket with the same bytes.
class SocketEchoProcess {
  public:
    SocketEchoProcess();
    ~SocketEchoProcess();
    SocketEchoProcess(const SocketEchoProcess&) = delete;
    SocketEchoProcess& operator=(const SocketEchoProcess&) = delete;

    bool running() const { return mPid > 0; }
    // Sends size bytes (1 to 65536) and waits for them to come back.
    bool roundTrip(const void* data, size_t size);

  private:
    pid_t mPid = -1;
    int mFd = -1;
};

}  // namespace test
}  // namespace android
