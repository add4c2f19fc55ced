#include "tools/flash/link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace flash {
namespace {

struct Pair {
    Link host;
    int device = -1;
    Pair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        int big = 512 * 1024;
        setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        host = Link(fds[0]);
        device = fds[1];
    }
    ~Pair() { ::close(device); }
    std::string device_receive() {
        char buf[70000];
        ssize_t n = ::recv(device, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
};

TEST(Link, FramesEachTransferWithItsTypeByte) {
    Pair p;
    std::string error;
    const uint8_t bytes[] = {'<', 'x', '/', '>'};
    ASSERT_TRUE(p.host.send_data(bytes, sizeof bytes, &error)) << error;
    EXPECT_EQ(p.device_receive(), "D<x/>");

    ASSERT_EQ(::send(p.device, "Sreset", 6, 0), 6);
    ASSERT_EQ(::send(p.device, "D", 1, 0), 1);  // a zero-length IN transfer
    LinkMessage m;
    ASSERT_TRUE(p.host.receive(m, 1000));
    EXPECT_EQ(m.type, 'S');
    EXPECT_EQ(std::string(m.payload.begin(), m.payload.end()), "reset");
    ASSERT_TRUE(p.host.receive(m, 1000));
    EXPECT_EQ(m.type, 'D');
    EXPECT_TRUE(m.payload.empty());
    EXPECT_FALSE(p.host.receive(m, 5));
    EXPECT_FALSE(p.host.closed());
}

TEST(Link, NeverSendsAZeroLengthPacket) {
    Pair p;
    std::string error;
    EXPECT_FALSE(p.host.send_data(nullptr, 0, &error));
    EXPECT_NE(error.find("zero-length"), std::string::npos);
}

TEST(Link, DropsAPeerThatSendsMoreThanAnyTransferHolds) {
    Pair p;
    std::vector<char> huge(66 * 1024, 'D');
    ASSERT_EQ(::send(p.device, huge.data(), huge.size(), 0), static_cast<ssize_t>(huge.size()));
    LinkMessage m;
    EXPECT_FALSE(p.host.receive(m, 1000));
    EXPECT_TRUE(p.host.closed());
}

TEST(Link, ReportsTheDeviceGoingAway) {
    Pair p;
    ::shutdown(p.device, SHUT_RDWR);
    LinkMessage m;
    EXPECT_FALSE(p.host.receive(m, 1000));
    EXPECT_TRUE(p.host.closed());
}

}  // namespace
}  // namespace flash
