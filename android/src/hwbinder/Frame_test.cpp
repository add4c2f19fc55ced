/*
 * Checks the datagram reader and the socket transport built on it. The reader tests assemble raw
 * datagrams by hand, so a header can disagree with its chunk or with the datagram before it, and
 * look at both the returned status and complete(). The socket test sends a message over a
 * SOCK_SEQPACKET pair that is too large for one datagram, in bytes and in descriptors, and
 * compares what arrives. Who closes a descriptor, after refusal as well as success, is part of
 * what is checked.
 */
#include "Frame.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace android {
namespace hardware {
namespace details {
namespace {

std::vector<uint8_t> datagram(FrameType type, uint16_t flags, uint32_t payloadSize,
                              const std::vector<uint8_t>& chunk, uint64_t node = 1) {
    // payloadSize comes from the caller while chunkSize is taken from the chunk, so a test can
    // make the two disagree.
    FrameHeader h{kFrameMagic, uint16_t(type), flags,       5,
                  0,           node,           payloadSize, uint32_t(chunk.size())};
    std::vector<uint8_t> out(sizeof(h) + chunk.size());
    memcpy(out.data(), &h, sizeof(h));
    for (size_t i = 0; i < chunk.size(); ++i)
        out[sizeof(h) + i] = chunk[i];
    return out;
}

TEST(FrameReaderTest, ReassemblesChunks) {
    FrameReader r;
    auto a = datagram(FrameType::kTransaction, kFrameMore, 5, {1, 2, 3});
    auto b = datagram(FrameType::kTransaction, 0, 5, {4, 5});
    ASSERT_EQ(r.feed(a.data(), a.size(), {}), OK);
    EXPECT_FALSE(r.complete());
    ASSERT_EQ(r.feed(b.data(), b.size(), {}), OK);
    ASSERT_TRUE(r.complete());
    Message m = r.take();
    EXPECT_EQ(m.type, FrameType::kTransaction);
    EXPECT_EQ(m.code, 5u);
    EXPECT_EQ(m.payload, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(FrameReaderTest, RefusesMalformedDatagrams) {
    auto good = datagram(FrameType::kReply, 0, 2, {9, 9});
    struct Case {
        const char* what;
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;  // empty: none
    } cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 10), {}},
        {"bad type", datagram(FrameType(9), 0, 0, {}), {}},
        {"chunk size lies",
         [&] {
             // The header still announces 2 bytes, but only 1 follows it.
             auto d = good;
             d.pop_back();
             return d;
         }(),
         {}},
        {"payload shorter than said", datagram(FrameType::kReply, 0, 3, {1, 2}), {}},
        {"payload longer than said", datagram(FrameType::kReply, kFrameMore, 1, {1, 2}), {}},
        {"huge payload", datagram(FrameType::kReply, 0, 0x7fffffff, {}), {}},
        {"continuation changes node", datagram(FrameType::kReply, kFrameMore, 2, {1}),
         datagram(FrameType::kReply, 0, 2, {2}, 7)},
        {"continuation changes size", datagram(FrameType::kReply, kFrameMore, 2, {1}),
         datagram(FrameType::kReply, 0, 3, {2, 3})},
    };
    for (const auto& c : cases) {
        FrameReader r;
        status_t err = r.feed(c.first.data(), c.first.size(), {});
        // The second datagram is fed only when the first was accepted, so the continuation cases
        // fail on the mismatch between the two.
        if (err == OK && !c.second.empty())
            err = r.feed(c.second.data(), c.second.size(), {});
        EXPECT_NE(err, OK) << c.what;
        EXPECT_FALSE(r.complete()) << c.what;
    }
    auto bad = good;
    bad[0] ^= 0xff;
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    FrameReader r;
    // feed owns fds[0] even when it refuses the datagram, so the test itself closes only fds[1].
    EXPECT_EQ(r.feed(bad.data(), bad.size(), {fds[0]}), BAD_VALUE);
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1) << "descriptor of a refused datagram left open";
    close(fds[1]);
}

TEST(FrameTest, LargeMessagesAndManyDescriptorsCrossASocket) {
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv));
    // With 61440 bytes to a chunk this is 184337 bytes, which needs at least four datagrams.
    std::vector<uint8_t> payload(3 * kMaxChunk + 17);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 7);
    int p[2];
    ASSERT_EQ(0, pipe2(p, O_CLOEXEC));
    // 253 copies of one descriptor number, three more than a single datagram may carry.
    std::vector<int> fds(kMaxFdsPerChunk + 3, p[1]);
    // Sending needs its own thread, because it can block on a full socket buffer until the
    // receiver drains it.
    std::thread sender([&] {
        EXPECT_EQ(sendMessage(sv[0], FrameType::kTransaction, 3, 1, 42, payload.data(),
                              payload.size(), fds),
                  OK);
    });
    Message m;
    ASSERT_EQ(receiveMessage(sv[1], &m), OK);
    sender.join();
    EXPECT_EQ(m.node, 42u);
    EXPECT_EQ(m.txFlags, 1u);
    EXPECT_EQ(m.payload, payload);
    ASSERT_EQ(m.fds.size(), fds.size());
    // A byte written to the last received descriptor comes out of the original pipe, which proves
    // it refers to the same open pipe.
    EXPECT_EQ(write(m.fds.back(), "k", 1), 1);
    char c;
    EXPECT_EQ(read(p[0], &c, 1), 1);
    close(sv[0]);
    EXPECT_EQ(receiveMessage(sv[1], &m), DEAD_OBJECT);
    close(sv[1]);
    close(p[0]);
    close(p[1]);
}

}  // namespace
}  // namespace details
}  // namespace hardware
}  // namespace android
