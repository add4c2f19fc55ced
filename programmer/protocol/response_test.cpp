#include "programmer/protocol/response.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"

namespace {

using prog_test::harness;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data>";

TEST(Response, ElementsAreByteExact) {
    harness h;
    prog_send_response(ACK, 1, "rawmode", 's', "true");
    prog_send_ack(NAK);
    prog_send_response(ACK, 4, "c", 'c', 'x', "d", 'd', -5, "t", 't',
                       uint64_t{18446744073709551615u}, "s", 's', "v");
    prog_log("a \"quoted\" <text>");
    const auto sent = h.host().sent_text();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], kHead + "<response value=\"ACK\" rawmode=\"true\" /></data>");
    EXPECT_EQ(sent[1], kHead + "<response value=\"NAK\" /></data>");
    EXPECT_EQ(sent[2], kHead +
                           "<response value=\"ACK\" c=\"x\" d=\"-5\" t=\"18446744073709551615\" "
                           "s=\"v\" /></data>");
    EXPECT_EQ(sent[3], kHead + "<log value=\"a \"quoted\" <text>\" /></data>");
}

TEST(Response, AnyValueOtherThanOneIsNak) {
    harness h;
    prog_send_ack(2);
    EXPECT_EQ(prog_test::parse_element(h.host().sent_text().at(0)).attr("value"), "NAK");
}

TEST(Response, AbandonedElementLeavesNothingBehind) {
    harness h;
    const std::string long_value(300, 'v');
    EXPECT_NE(prog_send_response(ACK, 1, "x", 's', long_value.c_str()), 0);
    EXPECT_NE(prog_send_response(ACK, 1, "x", 'q', 1), 0);
    EXPECT_EQ(prog_state.writer.length, 0u);
    EXPECT_TRUE(h.host().sent().empty());
    prog_send_ack(ACK);
    ASSERT_EQ(h.host().sent().size(), 1u);
    EXPECT_EQ(h.host().sent_text()[0], kHead + "<response value=\"ACK\" /></data>");
}

TEST(Log, TextIsCutAt511Characters) {
    harness h;
    const std::string text(600, 'a');
    prog_log("%s", text.c_str());
    const auto e = prog_test::parse_element(h.host().sent_text().at(0));
    EXPECT_EQ(e.attr("value"), std::string(511, 'a'));
}

TEST(Log, HexLogsAreUpperCaseWithoutSeparators) {
    harness h;
    uint8_t digest[32];
    for (int i = 0; i < 32; ++i) {
        digest[i] = static_cast<uint8_t>(0xa0 + i);
    }
    prog_log_hex("Expected:      ", digest, 32);
    const std::string value = prog_test::parse_element(h.host().sent_text().at(0)).attr("value");
    ASSERT_EQ(value.size(), 15u + 64u);
    EXPECT_EQ(value.substr(0, 21), "Expected:      A0A1A2");
    EXPECT_EQ(value.substr(77), "BF");
    // 2 * 249 + 14 + 1 > 512: nothing is sent.
    uint8_t big[249] = {};
    prog_log_hex("Expected:     ", big, 249);
    EXPECT_EQ(h.host().sent().size(), 1u);
}

TEST(Log, ElementLargerThanTheWriterIsCutPieceByPiece) {
    harness h;
    // Fill the writer so that only the declaration and the data tag fit.
    char filler[kTxBufferSize - 50];
    memset(filler, 'f', sizeof(filler));
    ASSERT_EQ(xml_write_raw(&prog_state.writer, filler, sizeof(filler)), 1);
    prog_log("hello");
    ASSERT_EQ(h.host().sent().size(), 1u);
    const std::string sent = h.host().sent_text()[0];
    EXPECT_EQ(sent.substr(sizeof(filler)), kHead + "<log");
    EXPECT_EQ(prog_state.writer.length, 0u);
}

TEST(MessageRing, WrapsAfter32Entries) {
    harness h;
    for (int i = 0; i < 33; ++i) {
        msg_ring_printf("message %d with a long tail that gets cut", i);
    }
    EXPECT_STREQ(prog_state.msg_ring[0], "message 32 with a long tail tha");
    EXPECT_STREQ(prog_state.msg_ring[1], "message 1 with a long tail that");
    EXPECT_EQ(prog_state.msg_ring_index, 1u);
    EXPECT_TRUE(h.host().sent().empty());  // only a debugger reads the ring
}

}  // namespace
