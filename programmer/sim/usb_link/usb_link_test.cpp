// The socket link as a PC host sees it: framing, zero-length packets, status words, reconnects,
// and transfers longer than the device's read.
#include "programmer/sim/usb_link/usb_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "programmer/usb/usb_bulk.h"

namespace {

std::string socket_path() {
    return "/tmp/usb_link_test_" + std::to_string(getpid()) + ".sock";
}

int connect_host(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void host_send(int fd, const std::string& msg) {
    ASSERT_EQ(send(fd, msg.data(), msg.size(), 0), static_cast<ssize_t>(msg.size()));
}

std::string host_recv(int fd) {
    char buf[256];
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

struct completion {
    uint32_t bytes = 0;
    int32_t error = -1;
    bool done = false;
};
completion g_rx, g_tx;
void on_rx(uint32_t bytes, int32_t error) {
    g_rx = {bytes, error, true};
}
void on_tx(uint32_t bytes, int32_t error) {
    g_tx = {bytes, error, true};
}

completion bulk_read(uint8_t* buf, uint32_t length) {
    g_rx = {};
    EXPECT_EQ(usb_bulk_rx(buf, length, on_rx), USB_BULK_OK);
    while (!g_rx.done) {
        usb_bulk_poll();
    }
    return g_rx;
}

TEST(UsbSocketLink, FramesTransfersBothWaysAndSurvivesAReconnect) {
    const std::string path = socket_path();
    sim::usb_socket_link link(path);
    sim::usb_link_attach(&link);

    int host = -1;
    std::thread connector([&] { host = connect_host(path); });
    ASSERT_TRUE(usb_bulk_start());
    connector.join();
    ASSERT_GE(host, 0);

    uint8_t buf[64];
    host_send(host, "Dhello");
    completion c = bulk_read(buf, sizeof(buf));
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), c.bytes), "hello");

    host_send(host, "D");  // a zero-length packet
    c = bulk_read(buf, sizeof(buf));
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(c.bytes, 0u);

    host_send(host, "Dabcdefghij");  // longer than the read: one message is never two reads
    host_send(host, "Dnext");
    c = bulk_read(buf, 4);
    EXPECT_EQ(c.error, USB_BULK_ERR_OVERFLOW);
    EXPECT_EQ(c.bytes, 0u);
    c = bulk_read(buf, sizeof(buf));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), c.bytes), "next");

    g_tx = {};
    ASSERT_EQ(usb_bulk_tx("resp", 4, on_tx), USB_BULK_OK);
    usb_bulk_poll();
    EXPECT_TRUE(g_tx.done);
    EXPECT_EQ(g_tx.bytes, 4u);
    EXPECT_EQ(host_recv(host), "Dresp");
    g_tx = {};
    ASSERT_EQ(usb_bulk_tx("", 0, on_tx), USB_BULK_OK);
    usb_bulk_poll();
    EXPECT_EQ(host_recv(host), "D");  // an empty IN transfer is still a message of one byte

    link.send_status("reset");
    EXPECT_EQ(host_recv(host), "Sreset");

    // The host goes away: the read fails, and the next host is served.
    close(host);
    c = bulk_read(buf, sizeof(buf));
    EXPECT_EQ(c.error, USB_BULK_ERR_DISCONNECT);
    int host2 = -1;
    std::thread second([&] {
        host2 = connect_host(path);
        host_send(host2, "Dagain");
    });
    c = bulk_read(buf, sizeof(buf));
    second.join();
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), c.bytes), "again");

    // A third host connects while the second still has a transfer queued: the queued one is
    // cancelled with the old connection.
    host_send(host2, "Dstale");
    int host3 = connect_host(path);
    ASSERT_GE(host3, 0);
    c = bulk_read(buf, sizeof(buf));
    EXPECT_EQ(c.error, USB_BULK_ERR_DISCONNECT);
    host_send(host3, "Dfresh");
    c = bulk_read(buf, sizeof(buf));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), c.bytes), "fresh");
    close(host2);
    close(host3);
    sim::usb_link_attach(nullptr);
}

// A host that stays connected but stops reading holds a send only until another host connects;
// a slow host that keeps reading is waited for, however long it takes.
TEST(UsbSocketLink, SendGivesUpOnAHostThatStopsReadingWhenAnotherConnects) {
    const std::string path = socket_path();
    sim::usb_socket_link link(path);
    int stalled = -1;
    std::thread connector([&] { stalled = connect_host(path); });
    link.wait_connected();
    connector.join();
    ASSERT_GE(stalled, 0);

    const std::vector<uint8_t> chunk(16384, 0x5a);
    // Far more than the socket holds unread: without the second host this would block.
    int next = -1;
    std::thread second([&] { next = connect_host(path); });
    size_t sent = 0;
    bool gave_up = false;
    for (; sent < 1000 && !gave_up; ++sent) {
        gave_up = !link.send(chunk.data(), chunk.size());
    }
    second.join();
    EXPECT_TRUE(gave_up);
    EXPECT_GT(sent, 1u) << "the stalled host took what fitted before the device gave up";
    EXPECT_FALSE(link.send(chunk.data(), chunk.size())) << "no host until the new one is taken";

    // The new host is served once the device reads again.
    ASSERT_GE(next, 0);
    host_send(next, "Dhello");
    std::vector<uint8_t> got;
    ASSERT_TRUE(link.receive(&got));
    EXPECT_EQ(std::string(got.begin(), got.end()), "hello");

    // This host reads slowly, one message at a time: every send is waited for and arrives.
    constexpr size_t kMessages = 200;
    size_t received = 0;
    std::thread reader([&] {
        std::vector<char> buf(chunk.size() + 1);
        while (received < kMessages && recv(next, buf.data(), buf.size(), 0) > 0) {
            ++received;
        }
    });
    bool all_sent = true;
    for (size_t i = 0; i < kMessages; ++i) {
        all_sent = link.send(chunk.data(), chunk.size()) && all_sent;
    }
    reader.join();
    EXPECT_TRUE(all_sent);
    EXPECT_EQ(received, kMessages);
    close(stalled);
    close(next);
}

TEST(UsbBulkSim, OneTransferPerDirectionAndNoPortMeansNoDevice) {
    sim::usb_link_attach(nullptr);
    uint8_t buf[4];
    EXPECT_FALSE(usb_bulk_start());
    EXPECT_EQ(usb_bulk_rx(buf, 4, on_rx), USB_BULK_ERR_NO_DEVICE);
    sim::usb_script_port port;
    sim::usb_link_attach(&port);
    EXPECT_EQ(usb_bulk_rx(buf, 4, on_rx), USB_BULK_OK);
    EXPECT_EQ(usb_bulk_rx(buf, 4, on_rx), USB_BULK_ERR_BUSY);
    sim::usb_link_attach(nullptr);
}

}  // namespace
