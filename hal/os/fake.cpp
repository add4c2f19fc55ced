// The test back end: see halos/FakeOs.h.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "halos/FakeOs.h"
#include "halos/Os.h"

extern "C" __attribute__((used)) const char halos_fake_backend[] = "fake";

namespace halos {
namespace fake {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

struct Fault {
    Op op;
    std::string path;
    int err;
    int count;
    size_t shortBy;
    int skip = 0;
};

struct Timer {
    bool realtime = true;
    bool armed = false;
    int64_t expiry = 0;  // ns on its clock
};

struct Descriptor {
    enum class Kind { File, Epoll, Timer } kind = Kind::File;
    std::string path;                       // File
    std::map<int, epoll_event> registered;  // Epoll
    Timer timer;                            // Timer
};

}  // namespace

struct FakeOs::State {
    std::string root;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<int, Descriptor> fds;
    std::map<std::string, IoctlHandler> ioctls;
    std::vector<Fault> faults;
    std::vector<WriteRecord> writes;
    std::map<std::string, std::string> properties;
    std::vector<KlogLine> klog;
    std::vector<RebootRecord> reboots;
    int64_t realtime = 0;
    int64_t boottime = 0;
    int64_t slept = 0;
    int sleeps = 0;
    int blocked = 0;
    bool interrupt = false;
    bool closing = false;

    // Takes the first matching fault, if any.
    bool takeFault(Op op, const std::string& path, Fault* out) {
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->op == op && it->path == path) {
                if (it->skip > 0) {
                    --it->skip;
                    return false;
                }
                *out = *it;
                if (--it->count <= 0)
                    faults.erase(it);
                return true;
            }
        }
        return false;
    }
};

namespace {

std::mutex gCurrentMutex;
std::shared_ptr<FakeOs::State> gCurrent;

std::shared_ptr<FakeOs::State> current() {
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    return gCurrent;
}

// Absolute logical paths without ".." only: nothing can leave the root folder.
bool resolve(const FakeOs::State& s, const char* logical, std::string* host) {
    if (logical == nullptr || logical[0] != '/') {
        errno = ENOENT;
        return false;
    }
    std::string path(logical);
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part == "..") {
            errno = EACCES;
            return false;
        }
    }
    *host = s.root + path;
    return true;
}

int fail(int err) {
    errno = err;
    return -1;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const WriteRecord& w) {
    return out << w.path << " <- \"" << w.bytes << "\"";
}

FakeOs::FakeOs() : mState(std::make_shared<State>()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/halos-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    mState->root = buf.data();
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    if (gCurrent)
        throw std::logic_error("one FakeOs at a time");
    gCurrent = mState;
}

FakeOs::~FakeOs() {
    {
        std::lock_guard<std::mutex> lock(gCurrentMutex);
        gCurrent.reset();
    }
    {
        std::unique_lock<std::mutex> lock(mState->mutex);
        mState->closing = true;
        mState->changed.notify_all();
        for (auto& [fd, d] : mState->fds)
            ::close(fd);
        mState->fds.clear();
    }
    std::error_code ec;
    std::filesystem::remove_all(mState->root, ec);
}

const std::string& FakeOs::root() const {
    return mState->root;
}

std::string FakeOs::hostPath(const std::string& logical) const {
    std::string host;
    if (!resolve(*mState, logical.c_str(), &host))
        throw std::invalid_argument("not a logical path: " + logical);
    return host;
}

void FakeOs::writeFile(const std::string& logical, const std::string& bytes, mode_t mode) {
    std::string host = hostPath(logical);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::permissions(host, static_cast<std::filesystem::perms>(mode));
}

std::string FakeOs::readFile(const std::string& logical) const {
    std::ifstream in(hostPath(logical), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FakeOs::exists(const std::string& logical) const {
    std::error_code ec;
    return std::filesystem::symlink_status(hostPath(logical), ec).type() !=
           std::filesystem::file_type::not_found;
}

mode_t FakeOs::mode(const std::string& logical) const {
    struct stat st {};
    if (::lstat(hostPath(logical).c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

void FakeOs::makeDirectory(const std::string& logical) const {
    std::filesystem::create_directories(hostPath(logical));
}

void FakeOs::remove(const std::string& logical) const {
    std::error_code ec;
    std::filesystem::remove_all(hostPath(logical), ec);
}

std::vector<WriteRecord> FakeOs::writes() const {
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->writes;
}

std::vector<std::string> FakeOs::writesTo(const std::string& logical) const {
    std::lock_guard<std::mutex> lock(mState->mutex);
    std::vector<std::string> out;
    for (const auto& w : mState->writes) {
        if (w.path == logical)
            out.push_back(w.bytes);
    }
    return out;
}

void FakeOs::clearWrites() {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->writes.clear();
}

void FakeOs::clearRecords() {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->writes.clear();
    mState->klog.clear();
    mState->reboots.clear();
    mState->faults.clear();
    mState->slept = 0;
    mState->sleeps = 0;
}

void FakeOs::setIoctl(const std::string& logical, IoctlHandler handler) {
    if (!exists(logical))
        writeFile(logical, "", 0600);
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->ioctls[logical] = std::move(handler);
}

void FakeOs::failNext(Op op, const std::string& logical, int err, int count, size_t shortBy) {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->faults.push_back({op, logical, err, count, shortBy});
}

void FakeOs::failLater(Op op, const std::string& logical, int skip, int err) {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->faults.push_back({op, logical, err, 1, 1, skip});
}

void FakeOs::setRealtime(int64_t seconds) {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->realtime = seconds * kNsPerSecond;
    mState->changed.notify_all();
}

void FakeOs::setBoottime(int64_t seconds) {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->boottime = seconds * kNsPerSecond;
    mState->changed.notify_all();
}

void FakeOs::advance(std::chrono::nanoseconds by) {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->realtime += by.count();
    mState->boottime += by.count();
    mState->changed.notify_all();
}

std::chrono::nanoseconds FakeOs::slept() const {
    std::lock_guard<std::mutex> lock(mState->mutex);
    return std::chrono::nanoseconds(mState->slept);
}

int FakeOs::sleeps() const {
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->sleeps;
}

size_t FakeOs::openDescriptors() const {
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->fds.size();
}

void FakeOs::setProperty(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->properties[key] = value;
}

std::vector<KlogLine> FakeOs::klog() const {
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->klog;
}

std::vector<std::string> FakeOs::klogTexts() const {
    std::lock_guard<std::mutex> lock(mState->mutex);
    std::vector<std::string> out;
    for (const auto& l : mState->klog)
        out.push_back(l.text);
    return out;
}

bool FakeOs::waitForKlog(const std::string& text, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mState->mutex);
    return mState->changed.wait_for(lock, timeout, [&] {
        for (const auto& l : mState->klog) {
            if (l.text == text)
                return true;
        }
        return false;
    });
}

std::vector<RebootRecord> FakeOs::reboots() const {
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->reboots;
}

bool FakeOs::waitUntilBlocked(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mState->mutex);
    return mState->changed.wait_for(lock, timeout, [&] { return mState->blocked > 0; });
}

void FakeOs::interruptWait() {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->interrupt = true;
    mState->changed.notify_all();
}

}  // namespace fake

using fake::Descriptor;
using fake::Fault;
using fake::Op;

namespace {

// Runs body(state, descriptor) for a descriptor this layer opened; EBADF for any other.
template <typename Body>
auto withFd(int fd, Body body)
    -> decltype(body(std::declval<fake::FakeOs::State&>(), std::declval<Descriptor&>())) {
    auto s = fake::current();
    if (!s)
        return fake::fail(EBADF);
    std::lock_guard<std::mutex> lock(s->mutex);
    auto it = s->fds.find(fd);
    if (it == s->fds.end())
        return fake::fail(EBADF);
    return body(*s, it->second);
}

// Runs body(state, host path) for a logical path, under the fake's lock, unless the path leaves
// the root or a fault of op is due.
template <typename Body>
int withPath(const char* path, std::optional<Op> op, Body body) {
    auto s = fake::current();
    if (!s)
        return fake::fail(ENOENT);
    std::string host;
    if (!fake::resolve(*s, path, &host))
        return -1;
    std::lock_guard<std::mutex> lock(s->mutex);
    Fault f;
    if (op && s->takeFault(*op, path, &f))
        return fake::fail(f.err);
    return body(*s, host);
}

int64_t clockNow(const fake::FakeOs::State& s, bool realtime) {
    return realtime ? s.realtime : s.boottime;
}

int newHandle(fake::FakeOs::State& s, Descriptor d) {
    // A real descriptor that refers to nothing of the machine, so that numbers stay unique.
    int fd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0)
        return -1;
    s.fds[fd] = std::move(d);
    return fd;
}

}  // namespace

int open(const char* path, int flags, mode_t mode) {
    return withPath(path, Op::Open, [&](fake::FakeOs::State& s, const std::string& host) {
        int fd = ::open(host.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) {
            Descriptor d;
            d.path = path;
            s.fds[fd] = std::move(d);
        }
        return fd;
    });
}

int close(int fd) {
    return withFd(fd, [&](fake::FakeOs::State& s, Descriptor& d) {
        // A failed close still frees the descriptor, as the kernel's does.
        Fault f;
        bool failed = s.takeFault(Op::Close, d.path, &f);
        s.fds.erase(fd);  // d is gone from here on
        for (auto& [other, o] : s.fds)
            o.registered.erase(fd);
        s.changed.notify_all();
        int rc = ::close(fd);
        return failed ? fake::fail(f.err) : rc;
    });
}

ssize_t read(int fd, void* buf, size_t count) {
    return withFd(fd, [&](fake::FakeOs::State& s, Descriptor& d) -> ssize_t {
        if (d.kind != Descriptor::Kind::File)
            return fake::fail(EINVAL);
        Fault f;
        if (s.takeFault(Op::Read, d.path, &f))
            return fake::fail(f.err);
        return ::read(fd, buf, count);
    });
}

ssize_t write(int fd, const void* buf, size_t count) {
    return withFd(fd, [&](fake::FakeOs::State& s, Descriptor& d) -> ssize_t {
        if (d.kind != Descriptor::Kind::File)
            return fake::fail(EINVAL);
        Fault f;
        if (s.takeFault(Op::Write, d.path, &f)) {
            if (f.err != 0)
                return fake::fail(f.err);
            count = count > f.shortBy ? count - f.shortBy : 0;
        }
        ssize_t n = ::write(fd, buf, count);
        if (n > 0)
            s.writes.push_back({d.path, std::string(static_cast<const char*>(buf), size_t(n))});
        return n;
    });
}

off_t lseek(int fd, off_t offset, int whence) {
    return withFd(fd, [&](fake::FakeOs::State&, Descriptor& d) -> off_t {
        if (d.kind != Descriptor::Kind::File)
            return fake::fail(ESPIPE);
        return ::lseek(fd, offset, whence);
    });
}

int fsync(int fd) {
    return withFd(fd, [&](fake::FakeOs::State& s, Descriptor& d) -> int {
        Fault f;
        if (s.takeFault(Op::Fsync, d.path, &f))
            return fake::fail(f.err);
        return ::fsync(fd);
    });
}

int fstat(int fd, struct stat* st) {
    return withFd(fd, [&](fake::FakeOs::State&, Descriptor&) { return ::fstat(fd, st); });
}

int fchmod(int fd, mode_t mode) {
    return withFd(fd, [&](fake::FakeOs::State&, Descriptor&) { return ::fchmod(fd, mode); });
}

int access(const char* path, int mode) {
    return withPath(path, std::nullopt, [&](fake::FakeOs::State&, const std::string& host) {
        return ::access(host.c_str(), mode);
    });
}

int rename(const char* from, const char* to) {
    auto s = fake::current();
    if (!s)
        return fake::fail(ENOENT);
    std::string hostFrom, hostTo;
    if (!fake::resolve(*s, from, &hostFrom) || !fake::resolve(*s, to, &hostTo))
        return -1;
    std::lock_guard<std::mutex> lock(s->mutex);
    Fault f;
    if (s->takeFault(Op::Rename, to, &f))
        return fake::fail(f.err);
    return ::rename(hostFrom.c_str(), hostTo.c_str());
}

int unlink(const char* path) {
    return withPath(path, Op::Unlink, [&](fake::FakeOs::State&, const std::string& host) {
        return ::unlink(host.c_str());
    });
}

int ioctl(int fd, unsigned long request, void* arg) {
    fake::IoctlHandler handler;
    int err = withFd(fd, [&](fake::FakeOs::State& s, Descriptor& d) -> int {
        Fault f;
        if (s.takeFault(Op::Ioctl, d.path, &f))
            return f.err;
        auto it = s.ioctls.find(d.path);
        if (it == s.ioctls.end())
            return ENOTTY;
        handler = it->second;
        return 0;
    });
    if (err < 0)
        return -1;  // errno is set
    if (err > 0)
        return fake::fail(err);
    // Outside the lock: a handler may look at the fake.
    int r = handler(request, arg);
    if (r < 0)
        return fake::fail(-r);
    return r;
}

int clockGettime(clockid_t clock, struct timespec* ts) {
    auto s = fake::current();
    if (!s)
        return fake::fail(EINVAL);
    std::lock_guard<std::mutex> lock(s->mutex);
    int64_t ns;
    switch (clock) {
        case CLOCK_REALTIME:
        case CLOCK_REALTIME_ALARM:
            ns = s->realtime;
            break;
        case CLOCK_MONOTONIC:
        case CLOCK_BOOTTIME:
            ns = s->boottime;
            break;
        default:
            return fake::fail(EINVAL);
    }
    ts->tv_sec = static_cast<time_t>(ns / fake::kNsPerSecond);
    ts->tv_nsec = static_cast<long>(ns % fake::kNsPerSecond);
    return 0;
}

void sleepMs(unsigned ms) {
    auto s = fake::current();
    if (!s)
        return;
    std::lock_guard<std::mutex> lock(s->mutex);
    int64_t ns = int64_t(ms) * 1000000;
    s->realtime += ns;
    s->boottime += ns;
    s->slept += ns;
    ++s->sleeps;
    s->changed.notify_all();
}

int epollCreate() {
    auto s = fake::current();
    if (!s)
        return fake::fail(ENOSYS);
    std::lock_guard<std::mutex> lock(s->mutex);
    Fault f;
    if (s->takeFault(Op::EpollCreate, "", &f))
        return fake::fail(f.err);
    Descriptor d;
    d.kind = Descriptor::Kind::Epoll;
    return newHandle(*s, std::move(d));
}

int epollCtl(int epfd, int op, int fd, struct epoll_event* event) {
    return withFd(epfd, [&](fake::FakeOs::State& s, Descriptor& d) -> int {
        if (d.kind != Descriptor::Kind::Epoll || s.fds.count(fd) == 0)
            return fake::fail(EBADF);
        Fault f;
        if (s.takeFault(Op::EpollCtl, "", &f))
            return fake::fail(f.err);
        if (op == EPOLL_CTL_ADD) {
            if (d.registered.count(fd))
                return fake::fail(EEXIST);
            d.registered[fd] = *event;
        } else if (op == EPOLL_CTL_DEL) {
            if (d.registered.erase(fd) == 0)
                return fake::fail(ENOENT);
        } else {
            return fake::fail(EINVAL);
        }
        s.changed.notify_all();
        return 0;
    });
}

int epollWait(int epfd, struct epoll_event* events, int maxEvents, int timeoutMs) {
    auto s = fake::current();
    if (!s)
        return fake::fail(EBADF);
    if (maxEvents < 1 || timeoutMs > 0)
        return fake::fail(EINVAL);  // the fake waits for ever or not at all
    std::unique_lock<std::mutex> lock(s->mutex);
    Fault f;
    if (s->takeFault(Op::EpollWait, "", &f))
        return fake::fail(f.err);
    for (;;) {
        auto it = s->fds.find(epfd);
        if (s->closing || it == s->fds.end() || it->second.kind != Descriptor::Kind::Epoll)
            return fake::fail(EBADF);
        if (s->interrupt) {
            s->interrupt = false;
            return fake::fail(EINTR);
        }
        for (auto& [fd, event] : it->second.registered) {
            Descriptor& t = s->fds[fd];
            if (t.kind == Descriptor::Kind::Timer && t.timer.armed &&
                t.timer.expiry <= clockNow(*s, t.timer.realtime)) {
                t.timer.armed = false;
                events[0] = event;
                return 1;
            }
        }
        if (timeoutMs == 0)
            return 0;
        ++s->blocked;
        s->changed.notify_all();
        s->changed.wait(lock);
        --s->blocked;
    }
}

int timerfdCreate(clockid_t clock, int) {
    auto s = fake::current();
    if (!s)
        return fake::fail(ENOSYS);
    if (clock != CLOCK_REALTIME && clock != CLOCK_REALTIME_ALARM && clock != CLOCK_MONOTONIC &&
        clock != CLOCK_BOOTTIME && clock != CLOCK_BOOTTIME_ALARM)
        return fake::fail(EINVAL);
    std::lock_guard<std::mutex> lock(s->mutex);
    Fault f;
    if (s->takeFault(Op::TimerfdCreate, "", &f))
        return fake::fail(f.err);
    Descriptor d;
    d.kind = Descriptor::Kind::Timer;
    d.timer.realtime = clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_ALARM;
    return newHandle(*s, std::move(d));
}

int timerfdSettime(int fd, int flags, const struct itimerspec* value) {
    return withFd(fd, [&](fake::FakeOs::State& s, Descriptor& d) -> int {
        if (d.kind != Descriptor::Kind::Timer)
            return fake::fail(EINVAL);
        Fault f;
        if (s.takeFault(Op::TimerfdSettime, "", &f))
            return fake::fail(f.err);
        int64_t at = int64_t(value->it_value.tv_sec) * fake::kNsPerSecond + value->it_value.tv_nsec;
        d.timer.armed = at != 0;
        d.timer.expiry = (flags & TFD_TIMER_ABSTIME) ? at : clockNow(s, d.timer.realtime) + at;
        s.changed.notify_all();
        return 0;
    });
}

int propertyGet(const char* key, char* value, const char* defaultValue) {
    auto s = fake::current();
    std::string v = defaultValue ? defaultValue : "";
    if (s) {
        std::lock_guard<std::mutex> lock(s->mutex);
        auto it = s->properties.find(key);
        if (it != s->properties.end())
            v = it->second;
    }
    constexpr size_t kValueMax = 92;  // the platform's PROPERTY_VALUE_MAX
    size_t n = std::min(v.size(), kValueMax - 1);
    std::memcpy(value, v.data(), n);
    value[n] = '\0';
    return static_cast<int>(n);
}

void klog(int level, const char* text) {
    auto s = fake::current();
    if (!s)
        return;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->klog.push_back({level, text});
    s->changed.notify_all();
}

int androidReboot(unsigned cmd, int flags, const char* arg) {
    auto s = fake::current();
    if (!s)
        return fake::fail(EPERM);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->reboots.push_back({false, cmd, flags, arg ? arg : "(null)"});
    s->changed.notify_all();
    return 0;
}

int rebootRestart2(const char* arg) {
    auto s = fake::current();
    if (!s)
        return fake::fail(EPERM);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->reboots.push_back({true, 0, 0, arg ? arg : "(null)"});
    s->changed.notify_all();
    return 0;
}

}  // namespace halos
