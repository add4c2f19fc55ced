#include "tools/flash/link.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace flash {

namespace {
// Larger than any transfer either side makes (16 KiB payloads plus the type byte).
constexpr size_t kMaxMessage = 64 * 1024;
// Keeps only about two packets in flight, so that after a refusal little stale data is left
// for the device to reject, while the device still never waits for the host.
constexpr int kSendBuffer = 40 * 1024;

void configure(int fd) {
    int size = kSendBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
}  // namespace

Link::Link(int fd) : fd_(fd) {
    configure(fd_);
}

Link::~Link() {
    close();
}

Link::Link(Link&& other) noexcept
    : fd_(other.fd_), interrupt_(other.interrupt_), closed_(other.closed_) {
    other.fd_ = -1;
}

Link& Link::operator=(Link&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        interrupt_ = other.interrupt_;
        closed_ = other.closed_;
        other.fd_ = -1;
    }
    return *this;
}

void Link::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool Link::connect(const std::string& path, int wait_ms, std::string* error) {
    close();
    closed_ = false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        *error = "link path too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            fd_ = fd;
            configure(fd_);
            return true;
        }
        int err = errno;
        ::close(fd);
        const bool absent = err == ENOENT || err == ECONNREFUSED;
        if (!absent || std::chrono::steady_clock::now() >= deadline) {
            *error = absent ? "no device is running at " + path + " (" + std::strerror(err) + ")"
                            : "cannot connect to " + path + ": " + std::strerror(err);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool Link::send_data(const uint8_t* bytes, size_t size, std::string* error) {
    if (size == 0) {
        *error = "refusing to send a zero-length packet";
        return false;
    }
    if (fd_ < 0) {
        *error = "link not open";
        return false;
    }
    uint8_t type = 'D';
    iovec iov[2] = {{&type, 1}, {const_cast<uint8_t*>(bytes), size}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = 2;
    for (;;) {
        if (interrupted()) {
            *error = "interrupted";
            return false;
        }
        ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
        if (n >= 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            wait(true, -1);
            continue;
        }
        *error = std::string("send: ") + std::strerror(errno);
        if (errno == EPIPE || errno == ECONNRESET) {
            closed_ = true;
        }
        return false;
    }
}

int Link::wait(bool want_write, int timeout_ms) {
    pollfd p{fd_, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
    int n = ::poll(&p, 1, timeout_ms);
    if (n <= 0) {
        return 0;
    }
    int r = 0;
    if (p.revents & POLLOUT) {
        r |= 1;
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        r |= 2;
    }
    return r;
}

bool Link::receive(LinkMessage& out, int timeout_ms) {
    if (fd_ < 0 || closed_) {
        return false;
    }
    scratch_.resize(kMaxMessage);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (interrupted()) {
            return false;
        }
        ssize_t n = ::recv(fd_, scratch_.data(), scratch_.size(), MSG_TRUNC);
        if (n > static_cast<ssize_t>(scratch_.size())) {
            // Larger than any transfer of the protocol: the peer is not speaking it.
            closed_ = true;
            return false;
        }
        if (n > 0) {
            out.type = static_cast<char>(scratch_[0]);
            out.payload.assign(scratch_.begin() + 1, scratch_.begin() + n);
            return true;
        }
        if (n == 0) {
            // SEQPACKET reads an empty message as end of file; the framing never sends one.
            closed_ = true;
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            closed_ = true;
            return false;
        }
        int left = -1;
        if (timeout_ms >= 0) {
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                return false;
            }
            left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
        }
        if ((wait(false, left) & 2) == 0 && timeout_ms >= 0 &&
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
}

size_t Link::unconsumed_bytes() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQ, &n) != 0) {
        return 0;
    }
    return static_cast<size_t>(n);
}

}  // namespace flash
