// The raw read below validation mode: ping-pong buffers, prequeue, size limits and error paths.
#include "programmer/protocol/transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"
#include "programmer/usb/usb_bulk.h"

namespace {

using prog_test::bytes;
using prog_test::document;
using prog_test::element;
using prog_test::harness;
using prog_test::to_bytes;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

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

size_t count_of(const std::vector<std::string>& logs, const std::string& text) {
    return static_cast<size_t>(std::count(logs.begin(), logs.end(), text));
}

const std::string kEnabled = "Validation is enabled.";

// The host goes away while the device streams a read to it: the next host's signed table starts
// a session of its own instead of being checked against the lost host's digests.
TEST(BusReset, HostLostWhileTheDeviceSendsEndsItsSession) {
    harness h;
    const bytes read = to_bytes(document(
        "<read start_sector=\"0\" num_partition_sectors=\"6\" physical_partition_number=\"0\" />"));
    const bytes nop = to_bytes(document("<nop />"));
    h.push(prog_test::signed_table_for({read, nop}));
    h.push(read);
    // "Validation is enabled.", the table's ACK and the read's ACK get through; the first chunk
    // does not.
    h.host().drop_on_send(3);
    h.push_session({nop});
    h.run_packets();
    const auto logs = harness::logs(h.take());
    EXPECT_EQ(count_of(logs, kEnabled), 2u) << "the second table is read as a signed table";
    EXPECT_THAT(logs, Not(Contains("ERROR: Hash value mismatch. Rejecting this packet.")));
    EXPECT_THAT(logs, Not(Contains("No more hashes to validate against")));
    EXPECT_TRUE(prog_state.table_authenticated);
    EXPECT_EQ(prog_state.hashes_remaining, 1u) << "the nop used the new table's digest, the "
                                                  "chain slot is left";
}

// A read queued for the next chunk while the host is lost (here at an intermediate ACK) is
// cancelled with it: the next host's table is never taken as sector data.
TEST(BusReset, HostLostWithAChunkQueuedCancelsTheQueuedRead) {
    harness h;
    const bytes configure = to_bytes(document(
        "<configure MaxPayloadSizeToTargetInBytes=\"1024\" AckRawDataEveryNumPackets=\"1\" />"));
    const bytes program = to_bytes(document(
        "<program start_sector=\"10\" num_partition_sectors=\"6\" physical_partition_number=\"0\" "
        "/>"));
    const bytes chunk1(1024, 0x11), chunk2(1024, 0x22), chunk3(1024, 0x33);
    h.push(prog_test::signed_table_for({configure, program, chunk1, chunk2, chunk3}));
    h.push(configure);
    h.push(program);
    h.push(chunk1);
    // Table: log and ACK; configure: log and response; program: log and ACK; then the
    // intermediate ACK after the first chunk is lost.
    h.host().drop_on_send(6);
    const bytes nop = to_bytes(document("<nop />"));
    h.push_session({nop});
    h.run_packets();
    const auto e = h.take();
    const auto logs = harness::logs(e);
    EXPECT_THAT(logs, Contains("Encountered RAW data transport error in validation mode."));
    EXPECT_EQ(count_of(logs, kEnabled), 2u);
    EXPECT_THAT(logs, Not(Contains("ERROR: Hash value mismatch. Rejecting this packet.")));
    // The table's ACK, the nop's ACK: the new session went through.
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e.back().kind, "response");
    EXPECT_EQ(e.back().attr("value"), "ACK");
    bytes card(6 * 512);
    ASSERT_EQ(h.card().read(0, 10, 6, card.data()), 0);
    EXPECT_TRUE(std::equal(chunk1.begin(), chunk1.end(), card.begin()));
    EXPECT_TRUE(std::all_of(card.begin() + 1024, card.end(), [](uint8_t b) { return b == 0; }));
}

// A new host finds every setting of "configure" at its default, not what the last host chose;
// within one host's session a second configure keeps the size.
TEST(BusReset, NewHostFindsTheConfigureDefaults) {
    harness h;
    const bytes configure =
        to_bytes(document("<configure MaxPayloadSizeToTargetInBytes=\"1024\" SkipWrite=\"1\" "
                          "Verbose=\"1\" AlwaysValidate=\"1\" AckRawDataEveryNumPackets=\"1\" "
                          "MaxDigestTableSizeInBytes=\"128\" ZlpAwareHost=\"0\" />"));
    const bytes again = to_bytes(document("<configure SkipWrite=\"1\" />"));
    h.push_session({configure, again});
    h.run_packets();
    const auto first = h.take_after_table();
    ASSERT_THAT(harness::responses_with_rawmode(first), ElementsAre("ACK", "ACK"));
    EXPECT_EQ(first.back().attr("MaxPayloadSizeToTargetInBytes"), "1024");
    EXPECT_EQ(prog_state.max_payload_to_target, 1024u);
    EXPECT_FALSE(sim::usb_link_zlp_enabled());

    h.host().push_disconnect();
    // No configure of its own: a program of 40 sectors in chunks of the default payload.
    const bytes program = to_bytes(document(
        "<program start_sector=\"0\" num_partition_sectors=\"40\" physical_partition_number=\"0\" "
        "/>"));
    bytes data(40 * 512);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    const bytes chunk1(data.begin(), data.begin() + 16384),
        chunk2(data.begin() + 16384, data.end());
    h.push_session({program, chunk1, chunk2});
    h.run_packets();
    const auto second = h.take();
    EXPECT_EQ(prog_state.max_payload_to_target, 16384u);
    EXPECT_EQ(prog_state.skip_write, 0);
    EXPECT_EQ(prog_state.verbose, 0);
    EXPECT_EQ(prog_state.always_validate, 0);
    EXPECT_EQ(prog_state.ack_every_num_packets, 0u);
    EXPECT_EQ(prog_state.hashes_per_table, 256u);
    EXPECT_TRUE(sim::usb_link_zlp_enabled());
    EXPECT_THAT(harness::responses_with_rawmode(second),
                ElementsAre("ACK", "ACK/true", "ACK/false"));
    bytes card(40 * 512);
    ASSERT_EQ(h.card().read(0, 0, 40, card.data()), 0);
    EXPECT_EQ(card, data) << "written in full: SkipWrite did not survive its host";
}

TEST(Transport, WritesCountWhatWasSent) {
    harness h;
    prog_usb_write("hello", 5);
    EXPECT_EQ(prog_state.tx_bytes, 5u);
    EXPECT_EQ(prog_state.tx_total, 5u);
    EXPECT_EQ(h.host().sent_text().at(0), "hello");
}

}  // namespace
