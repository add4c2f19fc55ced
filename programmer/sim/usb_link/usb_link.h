// The USB bulk pipe of the emulated device. One message is one bulk transfer: a type byte, then
// the payload. Host to device: 'D' + the bytes of one OUT transfer (no bytes: a zero-length
// packet). Device to host: 'D' + the bytes of one IN transfer; 'S' + a word ("reset", "poweroff",
// "download") just before the device stops or restarts. No message is ever empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sim {

// The PC end as the device's bulk layer sees it.
class usb_host_port {
  public:
    virtual ~usb_host_port() = default;
    // Blocks until a host is connected.
    virtual void wait_connected() = 0;
    // Blocks for the host's next OUT transfer; false when the host went away (the next call waits
    // for a new host).
    virtual bool receive(std::vector<uint8_t>* transfer) = 0;
    // One IN transfer; false when no host took it.
    virtual bool send(const uint8_t* bytes, size_t n) = 0;
    virtual void send_status(const char* word) = 0;
};

// Listens on an AF_UNIX SOCK_SEQPACKET socket at `path` (replacing a stale one) for one host at a
// time. A new connection replaces the current one and cancels what it still had queued, also
// while the device waits for the old host to take a transfer.
class usb_socket_link : public usb_host_port {
  public:
    explicit usb_socket_link(const std::string& path);  // throws std::runtime_error
    ~usb_socket_link() override;
    usb_socket_link(const usb_socket_link&) = delete;
    usb_socket_link& operator=(const usb_socket_link&) = delete;

    void wait_connected() override;
    bool receive(std::vector<uint8_t>* transfer) override;
    bool send(const uint8_t* bytes, size_t n) override;
    void send_status(const char* word) override;

    // Largest OUT transfer taken; a longer message is a failed transfer.
    static constexpr size_t kMaxTransfer = 1u << 20;

  private:
    void drop_client();
    // Sends one message, waiting while the host is slow to take it; false (and the host
    // dropped) when it has gone or a new host is waiting to connect.
    bool deliver(const std::vector<uint8_t>& msg);
    std::string path_;
    int listen_fd_ = -1;
    int client_fd_ = -1;
    std::vector<uint8_t> message_;
};

// A scripted host for tests: OUT transfers come from a queue; IN transfers and status words are
// recorded. When the queue runs dry, receive throws usb_script_end.
struct usb_script_end {};

class usb_script_port : public usb_host_port {
  public:
    void push(std::vector<uint8_t> transfer) { out_.push_back({false, std::move(transfer)}); }
    void push(const std::string& text) {
        out_.push_back({false, std::vector<uint8_t>(text.begin(), text.end())});
    }
    // The host goes away at this point of the script.
    void push_disconnect() { out_.push_back({true, {}}); }
    // The host goes away while the device sends: `after` more IN transfers are taken, the next
    // one is lost with the host.
    void drop_on_send(size_t after) { drop_after_ = after; }

    void wait_connected() override {}
    bool receive(std::vector<uint8_t>* transfer) override;
    bool send(const uint8_t* bytes, size_t n) override;
    void send_status(const char* word) override { statuses_.emplace_back(word); }

    std::vector<std::vector<uint8_t>>& sent() { return sent_; }
    std::vector<std::string> sent_text() const;
    const std::vector<std::string>& statuses() const { return statuses_; }
    size_t pending() const { return out_.size(); }

  private:
    struct step {
        bool disconnect;
        std::vector<uint8_t> bytes;
    };
    std::deque<step> out_;
    static constexpr size_t kNoDrop = static_cast<size_t>(-1);
    size_t drop_after_ = kNoDrop;
    std::vector<std::vector<uint8_t>> sent_;
    std::vector<std::string> statuses_;
};

// The port the bulk layer's host body drives; attaching also forgets any transfer in flight.
void usb_link_attach(usb_host_port* port);
usb_host_port* usb_link_current();
// Whether the device told the bulk layer that the host expects zero-length packets.
bool usb_link_zlp_enabled();

}  // namespace sim
