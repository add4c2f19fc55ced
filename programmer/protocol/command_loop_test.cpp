// The packet reader, the prolog check and the dispatcher, driven through the command loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"

namespace {

using prog_test::bytes;
using prog_test::document;
using prog_test::harness;
using prog_test::to_bytes;
using ::testing::ElementsAre;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

TEST(CommandLoop, RunsANopAndSendsTheBannerOnceAfterTheFirstPacket) {
    harness h;
    h.push_session({to_bytes(document("<nop />")), to_bytes(document("<nop/>"))});
    h.run_loop();
    const auto e = h.take();
    // validation log, table ACK, nop ACK, banner, nop ACK
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].attr("value"), "Validation is enabled.");
    EXPECT_EQ(e[1].attr("value"), "ACK");
    EXPECT_EQ(e[2].kind, "response");
    EXPECT_EQ(e[1].attr("value"), "ACK");
    EXPECT_EQ(e[3].kind, "log");
    EXPECT_EQ(e[3].attr("value").rfind("logbuf@0x", 0), 0u);
    EXPECT_NE(e[3].attr("value").find(" vorl@0x"), std::string::npos);
    EXPECT_EQ(e[4].attr("value"), "ACK");
}

struct rejected_case {
    const char* name;
    std::string packet;
};

class NotACommandDocument : public ::testing::TestWithParam<rejected_case> {};

TEST_P(NotACommandDocument, IsAnsweredWithLogAndNakAndNothingRuns) {
    harness h;
    const std::string packet = GetParam().packet;
    h.push_session({to_bytes(packet)});
    h.run_packets();
    const auto e = h.take_after_table();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].attr("value"),
              "XML (" + std::to_string(packet.size()) + " bytes) not validated");
    EXPECT_EQ(e[1].attr("value"), "NAK");
}

INSTANTIATE_TEST_SUITE_P(
    Packets, NotACommandDocument,
    ::testing::Values(rejected_case{"no_declaration", "<data><nop /></data>"},
                      rejected_case{"root_never_closed", kDecl + "<data><nop />"},
                      rejected_case{"text_between", kDecl + "<data>hello<nop /></data>"},
                      rejected_case{"garbage", "\x01\x02\x03"},
                      rejected_case{"other_root_end", kDecl + "<data><nop /></datax>"}),
    [](const ::testing::TestParamInfo<rejected_case>& info) { return info.param.name; });

TEST(CommandLoop, NamesAreComparedWithoutCase) {
    harness h;
    h.push_session({to_bytes("<?XML version=\"1.0\" ?><DATA><NOP /></data>")});
    h.run_packets();
    EXPECT_THAT(harness::responses(h.take_after_table()), ElementsAre("ACK"));
}

TEST(CommandLoop, UnknownTagIsWarnedAndAcknowledgedAndTheDocumentGoesOn) {
    harness h;
    h.push_session({to_bytes(document("<frobnicate a=\"1\"/><nop/>"))});
    h.run_packets();
    const auto e = h.take_after_table();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].attr("value"), "WARNING: Ignoring unrecognized tag 'frobnicate'. Continuing.");
    EXPECT_EQ(e[1].attr("value"), "ACK");
    EXPECT_EQ(e[2].attr("value"), "ACK");  // the nop
}

TEST(CommandLoop, UnknownTagTooLongToShow) {
    harness h;
    h.push_session({to_bytes(document("<" + std::string(600, 'x') + "/>"))});
    h.run_packets();
    const auto e = h.take_after_table();
    EXPECT_THAT(harness::logs(e),
                ElementsAre("WARNING: Ignoring unrecognized tag too long to display. Continuing."));
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK"));
}

TEST(CommandLoop, ClosingDataEndsTheDocument) {
    harness h;
    h.push_session({to_bytes(kDecl + "<data><nop/></data><data><nop/></data>")});
    h.run_packets();
    EXPECT_THAT(harness::responses(h.take_after_table()), ElementsAre("ACK"));
}

TEST(CommandLoop, DocumentLongerThanTheCommandBufferGetsNoAnswer) {
    harness h;
    std::string body;
    while (body.size() < kXmlDocumentSize) {
        body += "<nop/>";
    }
    const bytes long_doc = to_bytes(document(body));
    ASSERT_LE(long_doc.size(), kRxBufferSize);
    h.push_session({long_doc});
    h.run_packets();
    const auto e = h.take_after_table();
    EXPECT_THAT(harness::logs(e), ElementsAre("XML file cannot fit in buffer"));
    EXPECT_THAT(harness::responses(e), ::testing::IsEmpty());
}

TEST(CommandLoop, ZeroLengthPacketsAreNeverParsed) {
    harness h;
    const bytes nop = to_bytes(document("<nop/>"));
    h.push(prog_test::signed_table_for({bytes{}, bytes{}, nop}));
    h.push(bytes{});
    h.push(bytes{});
    h.push(nop);
    h.run_packets();
    EXPECT_THAT(harness::responses(h.take_after_table()), ElementsAre("ACK"));
}

TEST(CommandLoop, ConfigureLowersTheCommandReadLimit) {
    harness h;
    const bytes configure =
        to_bytes(document("<configure MaxPayloadSizeToTargetInBytes=\"64\" />"));
    const bytes nop = to_bytes(document("<nop /><nop />"));  // longer than 64 bytes
    ASSERT_GT(nop.size(), 64u);
    h.push(prog_test::signed_table_for({configure, nop}));
    h.push(configure);
    h.push(nop);
    h.run_packets();
    const auto e = h.take_after_table();
    // The configure's banner and response, then the refused read: no nop ran.
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK"));
    EXPECT_EQ(harness::logs(e).back(), "Reset validation state. Expecting Digital signature");
}

}  // namespace
