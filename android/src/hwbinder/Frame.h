#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <utils/Errors.h>

namespace android {
namespace hardware {
namespace details {

// One message of the socket transport travels as one or more datagrams (SOCK_SEQPACKET), each
// a FrameHeader and a chunk of the payload; descriptors ride on any of them (SCM_RIGHTS).
enum class FrameType : uint16_t {
    kHello = 1,        // payload: the sender's address; first message of every connection
    kTransaction = 2,  // node, code, flags; payload: the request parcel
    kReply = 3,        // code: the status; payload: the reply parcel (empty on error)
    kAcquire = 4,      // node: the caller holds one more reference to it
    kAcquireDone = 5,  // code: OK, or DEAD_OBJECT when the node is gone
    kRelease = 6,      // node: the caller holds one reference less
};

struct FrameHeader {
    uint32_t magic;
    uint16_t type;
    uint16_t flags;
    uint32_t code;
    uint32_t txFlags;
    uint64_t node;
    uint32_t payloadSize;  // of the whole message
    uint32_t chunkSize;    // bytes after this header in this datagram
};
static_assert(sizeof(FrameHeader) == 32);

constexpr uint32_t kFrameMagic = 0x46425748;  // "HWBF"
constexpr uint16_t kFrameMore = 1;            // more datagrams of this message follow
constexpr size_t kMaxChunk = 60 * 1024;
constexpr size_t kMaxFdsPerChunk = 250;
constexpr size_t kMaxMessagePayload = 16 * 1024 * 1024 + 4096;
constexpr size_t kMaxMessageFds = 1024;

// A received message; closes the descriptors nobody took.
struct Message {
    FrameType type = FrameType::kHello;
    uint32_t code = 0;
    uint32_t txFlags = 0;
    uint64_t node = 0;
    std::vector<uint8_t> payload;
    std::vector<int> fds;

    Message() = default;
    Message(Message&& other) noexcept;
    Message& operator=(Message&& other) noexcept;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message();
    void closeFds();
};

// Reassembles messages from datagrams. Any malformed datagram fails the reader: the connection
// is then dropped.
class FrameReader {
  public:
    // Takes the descriptors in every case.
    status_t feed(const uint8_t* bytes, size_t size, std::vector<int>&& fds);
    bool complete() const { return mComplete; }
    Message take();

  private:
    bool mStarted = false;
    bool mComplete = false;
    FrameHeader mFirst{};
    Message mMessage;
};

// Sends a whole message; DEAD_OBJECT when the peer is gone.
status_t sendMessage(int fd, FrameType type, uint32_t code, uint32_t txFlags, uint64_t node,
                     const uint8_t* payload, size_t size, const std::vector<int>& fds);
// Receives the next whole message; DEAD_OBJECT at end of stream, BAD_VALUE for a malformed one.
status_t receiveMessage(int fd, Message* out);

// Abstract addresses can be reached by any process of the machine: both ends of a connection
// accept only a peer of their own user, or root.
bool peerIsTrusted(int fd);

// Sockets with abstract addresses; -1 on failure (and for a peer that is not trusted).
int connectTo(const std::string& address);
int listenAt(const std::string& address);

}  // namespace details
}  // namespace hardware
}  // namespace android
