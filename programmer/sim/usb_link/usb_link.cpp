#include "programmer/sim/usb_link/usb_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

usb_socket_link::usb_socket_link(const std::string& path) : path_(path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) {
        throw std::runtime_error("usb link: socket path too long: " + path);
    }
    listen_fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        throw std::runtime_error(std::string("usb link: socket: ") + strerror(errno));
    }
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(listen_fd_, 1) != 0) {
        const std::string why = strerror(errno);
        close(listen_fd_);
        throw std::runtime_error("usb link: cannot listen at " + path + ": " + why);
    }
    message_.resize(kMaxTransfer + 2);
}

usb_socket_link::~usb_socket_link() {
    drop_client();
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(path_.c_str());
    }
}

void usb_socket_link::drop_client() {
    if (client_fd_ >= 0) {
        close(client_fd_);
        client_fd_ = -1;
    }
}

void usb_socket_link::wait_connected() {
    while (client_fd_ < 0) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            client_fd_ = fd;
        } else if (errno != EINTR) {
            throw std::runtime_error(std::string("usb link: accept: ") + strerror(errno));
        }
    }
}

bool usb_socket_link::receive(std::vector<uint8_t>* transfer) {
    for (;;) {
        wait_connected();
        // A host that connects anew is a cable plugged in again: whatever the old connection
        // still had queued is cancelled with it.
        pollfd fds[2] = {{client_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("usb link: poll: ") + strerror(errno));
        }
        if ((fds[1].revents & POLLIN) != 0) {
            drop_client();
            return false;
        }
        const ssize_t n = recv(client_fd_, message_.data(), message_.size(), MSG_TRUNC);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The framing never sends an empty message, so this is the host going away.
            drop_client();
            return false;
        }
        if (static_cast<size_t>(n) > kMaxTransfer + 1) {
            // Longer than any transfer the device takes: the host is dropped like a babbling
            // device would be.
            drop_client();
            return false;
        }
        if (message_[0] != 'D') {
            continue;  // no other host-to-device type exists
        }
        transfer->assign(message_.begin() + 1, message_.begin() + n);
        return true;
    }
}

bool usb_socket_link::deliver(const std::vector<uint8_t>& msg) {
    for (;;) {
        const ssize_t done =
            ::send(client_fd_, msg.data(), msg.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done == static_cast<ssize_t>(msg.size())) {
            return true;
        }
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            drop_client();
            return false;
        }
        // A host that is slow to read is waited for; one that has gone, or that another host
        // has replaced, never takes the message and must not hold the device for ever.
        pollfd fds[2] = {{client_fd_, POLLOUT, 0}, {listen_fd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("usb link: poll: ") + strerror(errno));
        }
        if ((fds[1].revents & POLLIN) != 0 || (fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            drop_client();
            return false;
        }
    }
}

bool usb_socket_link::send(const uint8_t* bytes, size_t n) {
    if (client_fd_ < 0) {
        return false;
    }
    std::vector<uint8_t> msg(n + 1);
    msg[0] = 'D';
    if (n > 0) {
        memcpy(msg.data() + 1, bytes, n);
    }
    return deliver(msg);
}

void usb_socket_link::send_status(const char* word) {
    if (client_fd_ < 0) {
        return;
    }
    const size_t n = strlen(word);
    std::vector<uint8_t> msg(n + 1);
    msg[0] = 'S';
    memcpy(msg.data() + 1, word, n);
    deliver(msg);
}

bool usb_script_port::receive(std::vector<uint8_t>* transfer) {
    if (out_.empty()) {
        throw usb_script_end{};
    }
    step s = std::move(out_.front());
    out_.pop_front();
    if (s.disconnect) {
        return false;
    }
    *transfer = std::move(s.bytes);
    return true;
}

bool usb_script_port::send(const uint8_t* bytes, size_t n) {
    if (drop_after_ != kNoDrop) {
        if (drop_after_ == 0) {
            drop_after_ = kNoDrop;
            return false;
        }
        --drop_after_;
    }
    sent_.emplace_back(bytes, bytes + n);
    return true;
}

std::vector<std::string> usb_script_port::sent_text() const {
    std::vector<std::string> out;
    for (const auto& s : sent_) {
        out.emplace_back(s.begin(), s.end());
    }
    return out;
}

}  // namespace sim
