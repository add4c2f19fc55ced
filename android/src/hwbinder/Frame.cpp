/*
 * Carries messages with descriptors over local sockets in frames: sendMessage() cuts payload and
 * descriptors into chunks, receiveMessage() reads one datagram at a time, and FrameReader::feed()
 * puts them together again until take() hands out the whole. Each datagram holds one header and
 * one chunk, so the receiver can check the lengths against each other. A Message owns its
 * descriptors and closes them when it goes. connectTo() and listenAt() make the sockets, and
 * peerIsTrusted() checks which user is at the other end.
 */
#include "Frame.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace android {
namespace hardware {
namespace details {

Message::Message(Message&& other) noexcept {
    *this = std::move(other);
}

// Closes its own descriptors before taking over the others, and empties the source's list so that
// no descriptor is closed twice. Without the self check, closeFds() would lose what it is meant to
// keep.
Message& Message::operator=(Message&& other) noexcept {
    if (this != &other) {
        closeFds();
        type = other.type;
        code = other.code;
        txFlags = other.txFlags;
        node = other.node;
        payload = std::move(other.payload);
        fds = std::move(other.fds);
        other.fds.clear();
    }
    return *this;
}

Message::~Message() {
    closeFds();
}

void Message::closeFds() {
    for (int fd : fds)
        close(fd);
    fds.clear();
}

// Takes over fdsIn on every path: they end up in the message or are closed by fail(). A finished
// message has to be taken before the next frame is fed.
status_t FrameReader::feed(const uint8_t* bytes, size_t size, std::vector<int>&& fdsIn) {
    std::vector<int> fds = std::move(fdsIn);
    auto fail = [&fds]() {
        for (int fd : fds)
            close(fd);
        return BAD_VALUE;
    };
    if (mComplete)
        return fail();
    if (size < sizeof(FrameHeader))
        return fail();
    FrameHeader h;
    memcpy(&h, bytes, sizeof(h));
    // The chunk must fill the rest of the datagram exactly. The size limits are checked before
    // payloadSize is used to reserve memory.
    if (h.magic != kFrameMagic || h.type < uint16_t(FrameType::kHello) ||
        h.type > uint16_t(FrameType::kRelease) || (h.flags & ~kFrameMore) != 0 ||
        h.chunkSize != size - sizeof(FrameHeader) || h.chunkSize > kMaxChunk ||
        h.payloadSize > kMaxMessagePayload) {
        return fail();
    }
    if (!mStarted) {
        mStarted = true;
        mFirst = h;
        mMessage = Message();
        mMessage.type = FrameType(h.type);
        mMessage.code = h.code;
        mMessage.txFlags = h.txFlags;
        mMessage.node = h.node;
        mMessage.payload.reserve(h.payloadSize);
    } else if (h.type != mFirst.type || h.code != mFirst.code || h.txFlags != mFirst.txFlags ||
               h.node != mFirst.node || h.payloadSize != mFirst.payloadSize) {
        return fail();
    }
    // Cannot wrap around, as the payload never exceeds payloadSize. With 10 announced and 6 here,
    // 4 more fit and a chunk of 5 is refused.
    if (h.chunkSize > h.payloadSize - mMessage.payload.size())
        return fail();
    if (fds.size() > kMaxMessageFds - mMessage.fds.size())
        return fail();
    mMessage.payload.insert(mMessage.payload.end(), bytes + sizeof(h),
                            bytes + sizeof(h) + h.chunkSize);
    mMessage.fds.insert(mMessage.fds.end(), fds.begin(), fds.end());
    fds.clear();
    if (!(h.flags & kFrameMore)) {
        // The last frame has to complete the payload; a short message is thrown away, which closes
        // the descriptors gathered so far.
        if (mMessage.payload.size() != h.payloadSize) {
            mStarted = false;
            mMessage = Message();
            return BAD_VALUE;
        }
        mComplete = true;
    }
    return OK;
}

Message FrameReader::take() {
    Message m = std::move(mMessage);
    mMessage = Message();
    mStarted = false;
    mComplete = false;
    return m;
}

// Leaves the caller's descriptors open. The loop body runs at least once, so an empty message
// still goes out as a bare header. A payload one byte over kMaxChunk makes two frames: the first
// is full and has kFrameMore set, the second carries 1 byte without it.
status_t sendMessage(int fd, FrameType type, uint32_t code, uint32_t txFlags, uint64_t node,
                     const uint8_t* payload, size_t size, const std::vector<int>& fds) {
    if (size > kMaxMessagePayload || fds.size() > kMaxMessageFds)
        return BAD_VALUE;
    size_t sent = 0;
    size_t fdsSent = 0;
    do {
        const size_t chunk = std::min(kMaxChunk, size - sent);
        const size_t nfds = std::min(kMaxFdsPerChunk, fds.size() - fdsSent);
        // Descriptors alone can call for another frame, whose chunk is then empty.
        const bool more = sent + chunk < size || fdsSent + nfds < fds.size();
        FrameHeader h{kFrameMagic,
                      uint16_t(type),
                      uint16_t(more ? kFrameMore : 0),
                      code,
                      txFlags,
                      node,
                      static_cast<uint32_t>(size),
                      static_cast<uint32_t>(chunk)};
        iovec iov[2] = {{&h, sizeof(h)}, {const_cast<uint8_t*>(payload) + sent, chunk}};
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = chunk ? 2 : 1;
        std::unique_ptr<char[]> control;
        if (nfds) {
            const size_t len = CMSG_SPACE(sizeof(int) * nfds);
            control.reset(new char[len]());
            msg.msg_control = control.get();
            msg.msg_controllen = len;
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * nfds);
            memcpy(CMSG_DATA(c), fds.data() + fdsSent, sizeof(int) * nfds);
        }
        ssize_t n;
        do {
            // A packet socket sends the whole frame or fails, so n needs no comparison with the
            // length. MSG_NOSIGNAL turns SIGPIPE for a closed peer into an error.
            n = sendmsg(fd, &msg, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return errno == EMSGSIZE || errno == EBADF ? BAD_VALUE : DEAD_OBJECT;
        sent += chunk;
        fdsSent += nfds;
    } while (sent < size || fdsSent < fds.size());
    return OK;
}

status_t receiveMessage(int fd, Message* out) {
    FrameReader reader;
    // One datagram buffer per thread: calls are frequent and most messages are small.
    static thread_local std::unique_ptr<uint8_t[]> buf(
        new uint8_t[sizeof(FrameHeader) + kMaxChunk]);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerChunk)];
    while (!reader.complete()) {
        iovec iov{buf.get(), sizeof(FrameHeader) + kMaxChunk};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        ssize_t n;
        do {
            n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return DEAD_OBJECT;
        std::vector<int> fds;
        // Gathered before the truncation check, because the kernel has already opened them in this
        // process and they would leak if not closed.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                const int* data = reinterpret_cast<const int*>(CMSG_DATA(c));
                for (size_t i = 0; i < count; ++i) {
                    int f;
                    memcpy(&f, data + i, sizeof(f));
                    fds.push_back(f);
                }
            }
        }
        if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
            for (int f : fds)
                close(f);
            return BAD_VALUE;
        }
        status_t err = reader.feed(buf.get(), size_t(n), std::move(fds));
        if (err != OK)
            return err;
    }
    *out = reader.take();
    return OK;
}

namespace {

bool makeAddress(const std::string& address, sockaddr_un* sa, socklen_t* len) {
    // One byte of sun_path goes to the leading zero that marks the abstract namespace, hence the -
    // 1.
    if (address.empty() || address.size() > sizeof(sa->sun_path) - 1)
        return false;
    memset(sa, 0, sizeof(*sa));
    sa->sun_family = AF_UNIX;
    // Abstract namespace: nothing to clean up in the file system.
    memcpy(sa->sun_path + 1, address.data(), address.size());
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    return true;
}

// A fresh socket and the address it is to connect or bind to; -1 for a bad address.
int socketFor(const std::string& address, sockaddr_un* sa, socklen_t* len) {
    if (!makeAddress(address, sa, len))
        return -1;
    return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
}

}  // namespace

int connectTo(const std::string& address) {
    sockaddr_un sa;
    socklen_t len;
    int fd = socketFor(address, &sa, &len);
    if (fd < 0)
        return -1;
    int r;
    do {
        r = connect(fd, reinterpret_cast<sockaddr*>(&sa), len);
    } while (r < 0 && errno == EINTR);
    // Abstract addresses have no file permissions, so the user behind the socket is checked right
    // after connecting.
    if (r < 0 || !peerIsTrusted(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Accepts a peer that runs as the same user or as root; if the kernel gives no credentials, the
// answer is no.
bool peerIsTrusted(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
        return false;
    }
    return cred.uid == getuid() || cred.uid == 0;
}

// Returns a listening socket that the caller has to close, or -1, also when the address is already
// bound.
int listenAt(const std::string& address) {
    sockaddr_un sa;
    socklen_t len;
    int fd = socketFor(address, &sa, &len);
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), len) < 0 || listen(fd, 64) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
