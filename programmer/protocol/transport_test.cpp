// The raw read below validation mode: ping-pong buffers, prequeue, size limits and error paths.
#include "programmer/protocol/transport.h"

#include <gtest/gtest.h>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"
#include "programmer/usb/usb_bulk.h"

namespace {

using prog_test::bytes;
using prog_test::harness;

struct read_result {
    int rc;
    uint8_t* packet;
    uint64_t length;
};

read_result raw_read(uint64_t length) {
    read_result r{-1, nullptr, 99999};
    r.rc = prog_usb_read_queued(&r.packet, length, &r.length, false);
    return r;
}

TEST(Transport, ReadsAlternateBetweenTheTwoBuffers) {
    harness h;
    h.push(bytes{1});
    h.push(bytes{2, 2});
    h.push(bytes{3, 3, 3});
    const read_result a = raw_read(100);
    const read_result b = raw_read(100);
    const read_result c = raw_read(100);
    EXPECT_EQ(a.rc, TRANSPORT_OK);
    EXPECT_EQ(a.packet, prog_state.rx_buffer[0]);
    EXPECT_EQ(b.packet, prog_state.rx_buffer[1]);
    EXPECT_EQ(c.packet, prog_state.rx_buffer[0]);
    EXPECT_EQ(b.length, 2u);
    EXPECT_EQ(c.packet[2], 3);
    EXPECT_EQ(prog_state.rx_packet_count, 3u);
    EXPECT_EQ(prog_state.rx_total, 6u);
}

TEST(Transport, PrequeuedPacketIsCollectedWhateverLengthTheCollectorAsks) {
    harness h;
    h.push(bytes(20, 7));
    h.push(bytes(30, 8));
    ASSERT_EQ(prog_usb_read_queued(nullptr, 10, nullptr, true), TRANSPORT_OK);
    EXPECT_TRUE(prog_state.rx_queued);
    const read_result r = raw_read(4000);
    EXPECT_EQ(r.rc, TRANSPORT_OK);
    EXPECT_EQ(r.length, 20u);  // the whole transfer: the caller judges its length
    EXPECT_EQ(r.packet, prog_state.rx_buffer[0]);
    EXPECT_FALSE(prog_state.rx_queued);
    EXPECT_EQ(raw_read(4000).length, 30u);
}

TEST(Transport, TransferLongerThanAReceiveBufferFailsAndIsDroppedWhole) {
    harness h;
    h.push(bytes(kRxBufferSize + 1, 1));
    h.push(bytes(3, 2));
    EXPECT_EQ(raw_read(kRxBufferSize).rc, TRANSPORT_USB_ERROR);
    EXPECT_EQ(prog_state.rx_error_count, 1u);
    const read_result next = raw_read(100);
    EXPECT_EQ(next.rc, TRANSPORT_OK);
    EXPECT_EQ(next.length, 3u);
}

TEST(Transport, PacketBeyondTheNegotiatedSizeIsRefusedAndDropped) {
    harness h;
    prog_state.max_payload_to_target = 512;
    h.push(bytes(1024, 1));
    h.push(bytes(100, 2));
    const read_result r = raw_read(1024);
    EXPECT_EQ(r.rc, TRANSPORT_USB_ERROR);
    EXPECT_EQ(r.packet, nullptr);
    EXPECT_FALSE(prog_state.rx_queued);
    const read_result next = raw_read(512);
    EXPECT_EQ(next.rc, TRANSPORT_OK);
    EXPECT_EQ(next.length, 100u);
}

TEST(Transport, ZeroLengthPacketCompletesWithNothing) {
    harness h;
    h.push(bytes{});
    const read_result r = raw_read(512);
    EXPECT_EQ(r.rc, TRANSPORT_OK);
    EXPECT_EQ(r.length, 0u);
}

TEST(Transport, StaleCompletionIsNotTakenForTheNextRead) {
    harness h;
    h.push(bytes{4, 4, 4, 4});
    prog_state.rx_done = 1;
    prog_state.rx_bytes = 77;
    const read_result r = raw_read(100);
    EXPECT_EQ(r.rc, TRANSPORT_OK);
    EXPECT_EQ(r.length, 4u);
    EXPECT_EQ(r.packet[3], 4);
    EXPECT_EQ(h.host().pending(), 0u);
}

TEST(Transport, ReadLongerThanAReceiveBufferIsRefused) {
    harness h;
    h.push(bytes(10, 1));
    EXPECT_EQ(raw_read(kRxBufferSize + 1).rc, TRANSPORT_USB_ERROR);
    EXPECT_FALSE(prog_state.rx_queued);
    EXPECT_EQ(h.host().pending(), 1u);  // nothing was taken from the host
}

TEST(Transport, HostGoingAwayFailsTheReadWithAnEmptyPacket) {
    harness h;
    h.host().push_disconnect();
    h.push(bytes{5});
    const read_result r = raw_read(100);
    EXPECT_EQ(r.rc, TRANSPORT_USB_ERROR);
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(prog_state.rx_error_count, 1u);
    const read_result next = raw_read(100);
    EXPECT_EQ(next.rc, TRANSPORT_OK);
    EXPECT_EQ(next.length, 1u);
}

// A host that takes no IN transfers.
class deaf_host : public sim::usb_script_port {
  public:
    bool send(const uint8_t*, size_t) override { return false; }
};

TEST(Transport, FailedWriteIsNotReportedAndDoesNotFailTheNextRead) {
    harness h;
    deaf_host deaf;
    deaf.push(bytes{9, 9});
    sim::usb_link_attach(&deaf);
    EXPECT_EQ(prog_usb_write("abc", 3), 0);
    EXPECT_NE(prog_state.transfer_error, 0);
    const read_result r = raw_read(100);
    EXPECT_EQ(r.rc, TRANSPORT_OK);
    EXPECT_EQ(r.length, 2u);
    sim::usb_link_attach(&h.host());
}

TEST(Transport, WritesCountWhatWasSent) {
    harness h;
    prog_usb_write("hello", 5);
    EXPECT_EQ(prog_state.tx_bytes, 5u);
    EXPECT_EQ(prog_state.tx_total, 5u);
    EXPECT_EQ(h.host().sent_text().at(0), "hello");
}

}  // namespace
