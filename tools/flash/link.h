// The USB bulk pipe of the emulated device: an AF_UNIX SOCK_SEQPACKET connection where one
// message is one bulk transfer, a type byte followed by the payload. Host to device: 'D' and the
// bytes of one OUT transfer. Device to host: 'D' and the bytes of one IN transfer (none: a
// zero-length packet), or 'S' and a word ("reset", "poweroff", "download") just before the
// device stops or restarts.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace flash {

struct LinkMessage {
    char type = 0;  // 'D' or 'S'
    std::vector<uint8_t> payload;
};

class Link {
  public:
    Link() = default;
    explicit Link(int fd);  // takes an already connected socket (tests use a socketpair)
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    Link(Link&& other) noexcept;
    Link& operator=(Link&& other) noexcept;

    // Connects to the device's socket, retrying for up to `wait_ms` while it is not listening yet.
    // With no device at `path`, the error begins "no device is running at PATH".
    bool connect(const std::string& path, int wait_ms, std::string* error);
    bool is_open() const { return fd_ >= 0; }
    void close();

    // Sends one OUT transfer. Never sends an empty one: the device hashes a zero-length packet
    // like any other, so an unplanned one would break the digest chain.
    bool send_data(const uint8_t* bytes, size_t size, std::string* error);

    // Waits up to `timeout_ms` (-1: for ever) for one message. Returns false on timeout, error or
    // when the device closed the link (then `closed()` is true).
    bool receive(LinkMessage& out, int timeout_ms);
    bool closed() const { return closed_; }

    // Waits until a message can be sent or one has arrived: bit 1 writable, bit 2 readable.
    int wait(bool want_write, int timeout_ms);

    // Bytes sent that the device has not taken off the link yet.
    size_t unconsumed_bytes() const;

    int fd() const { return fd_; }

    // While `*flag` is set, sends, receives and waits give up at once (a signal handler sets it;
    // the system call it interrupts returns early).
    void set_interrupt(const volatile std::sig_atomic_t* flag) { interrupt_ = flag; }

  private:
    bool interrupted() const { return interrupt_ && *interrupt_; }

    int fd_ = -1;
    const volatile std::sig_atomic_t* interrupt_ = nullptr;
    bool closed_ = false;
    std::vector<uint8_t> scratch_;
};

}  // namespace flash
