// The test back end of the OS layer. A test creates one FakeOs; while it lives, every halos call
// works inside a fresh root folder of its own (a logical path /sys/x is <root>/sys/x), device
// nodes answer their ioctls through handlers the test sets, clocks are virtual and sleeps only
// advance them, timers fire when the test advances the clock, and reboots are recorded. Without
// a FakeOs every call fails (ENOENT, EBADF), so nothing reaches the machine's own files, nodes
// or reboot.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace halos {
namespace fake {

// One write through the layer: the node's logical path and the bytes the write took.
struct WriteRecord {
    std::string path;
    std::string bytes;
    bool operator==(const WriteRecord&) const = default;
};
std::ostream& operator<<(std::ostream& out, const WriteRecord& w);

struct RebootRecord {
    bool restart2 = false;  // the reboot system call (else the platform's request)
    unsigned cmd = 0;
    int flags = 0;
    std::string arg;  // "(null)" for no argument
};

struct KlogLine {
    int level;
    std::string text;
};

// The calls a test can make fail. Those that take no path (epoll and timers) are matched with the
// path "".
enum class Op {
    Open,
    Close,
    Read,
    Write,
    Fsync,
    Rename,
    Unlink,
    Ioctl,
    EpollCreate,
    EpollCtl,
    EpollWait,
    TimerfdCreate,
    TimerfdSettime,
};

// Answers one ioctl of a device node: 0 or more for success, -errno for failure.
using IoctlHandler = std::function<int(unsigned long request, void* arg)>;

class FakeOs {
  public:
    FakeOs();
    ~FakeOs();
    FakeOs(const FakeOs&) = delete;
    FakeOs& operator=(const FakeOs&) = delete;

    const std::string& root() const;
    std::string hostPath(const std::string& logical) const;

    // Files of the root folder; parent folders are made as needed.
    void writeFile(const std::string& logical, const std::string& bytes, mode_t mode = 0644);
    std::string readFile(const std::string& logical) const;
    bool exists(const std::string& logical) const;
    mode_t mode(const std::string& logical) const;
    void makeDirectory(const std::string& logical) const;
    void remove(const std::string& logical) const;

    std::vector<WriteRecord> writes() const;
    std::vector<std::string> writesTo(const std::string& logical) const;
    void clearWrites();
    // Forgets the writes, kernel-log lines, reboots, sleeps and pending faults so far.
    void clearRecords();

    // Makes the node (an empty file) and answers its ioctls with handler.
    void setIoctl(const std::string& logical, IoctlHandler handler);

    // The next count calls of op on the path fail with err. For Op::Write, err 0 makes the write
    // take shortBy bytes fewer than asked instead.
    void failNext(Op op, const std::string& logical, int err, int count = 1, size_t shortBy = 1);
    // The same, after letting the next `skip` calls of op on the path through.
    void failLater(Op op, const std::string& logical, int skip, int err);

    // Virtual clocks in seconds since the epoch (realtime, also CLOCK_REALTIME_ALARM) and since
    // boot (CLOCK_BOOTTIME and CLOCK_MONOTONIC). advance() and sleeps move both.
    void setRealtime(int64_t seconds);
    void setBoottime(int64_t seconds);
    void advance(std::chrono::nanoseconds by);
    std::chrono::nanoseconds slept() const;
    int sleeps() const;

    void setProperty(const std::string& key, const std::string& value);

    std::vector<KlogLine> klog() const;
    std::vector<std::string> klogTexts() const;
    // True once a line with exactly this text was logged (waits up to timeout).
    bool waitForKlog(const std::string& text, std::chrono::milliseconds timeout) const;

    std::vector<RebootRecord> reboots() const;

    // Descriptors the layer has opened (files, epoll, timers) and not yet closed.
    size_t openDescriptors() const;

    // True once a thread waits in epollWait (waits up to timeout).
    bool waitUntilBlocked(std::chrono::milliseconds timeout) const;
    // The waiting epollWait, or the next one, returns EINTR once.
    void interruptWait();

    struct State;

  private:
    std::shared_ptr<State> mState;
};

}  // namespace fake
}  // namespace halos
