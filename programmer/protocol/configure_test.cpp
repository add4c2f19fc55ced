#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"
#include "programmer/sim/usb_link/usb_link.h"

namespace {

using prog_test::document;
using prog_test::element;
using prog_test::harness;
using prog_test::to_bytes;
using ::testing::ElementsAre;

// Runs the configure elements in one session; returns what followed the table's ACK.
std::vector<element> configure(harness& h, const std::vector<std::string>& bodies) {
    std::vector<prog_test::bytes> packets;
    for (const std::string& b : bodies) {
        packets.push_back(to_bytes(document(b)));
    }
    h.push_session(packets);
    h.run_packets();
    return h.take_after_table();
}

TEST(Configure, AnswersWithTheTargetsLimitsInOrder) {
    harness h;
    const auto e = configure(h, {"<configure MaxPayloadSizeToTargetInBytes=\"8192\" />"});
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].attr("value").rfind("logbuf@0x", 0), 0u);
    const std::string want =
        "<response value=\"ACK\" MinVersionSupported=\"1\" MemoryName=\"eMMC\" "
        "MaxPayloadSizeFromTargetInBytes=\"4096\" MaxPayloadSizeToTargetInBytes=\"8192\" "
        "MaxPayloadSizeToTargetInBytesSupported=\"16384\" MaxXMLSizeInBytes=\"4096\" "
        "Version=\"1\" TargetName=\"";
    EXPECT_NE(e[1].raw.find(want), std::string::npos) << e[1].raw;
    EXPECT_EQ(prog_state.max_payload_to_target, 8192u);
}

struct payload_case {
    const char* value;
    const char* log;
};

TEST(Configure, RefusedPayloadSizesKeepTheOldValue) {
    const payload_case cases[] = {
        {"16385", "Host's payload to target size is too large"},
        {"0", "Host's payload to target size is zero"},
        {"12x", "Failed to get max payload size"},
    };
    for (const payload_case& c : cases) {
        harness h;
        const auto e = configure(
            h, {std::string("<configure MaxPayloadSizeToTargetInBytes=\"") + c.value + "\" />"});
        ASSERT_EQ(e.size(), 3u) << c.value;
        EXPECT_EQ(e[0].attr("value"), c.log);
        EXPECT_EQ(e[2].attr("value"), "NAK");
        EXPECT_EQ(e[2].attr("MaxPayloadSizeToTargetInBytes"), "16384");
    }
}

TEST(Configure, DigestTableSizeSetsSlotsAndRefusesTooFew) {
    struct table_case {
        const char* value;
        bool ok;
        uint64_t slots;
    } cases[] = {{"100", true, 3},     {"8192", true, 256}, {"0", true, 256},
                 {"8193", false, 256}, {"63", false, 256},  {"x", false, 256}};
    for (const table_case& c : cases) {
        harness h;
        const auto e = configure(
            h, {std::string("<configure MaxDigestTableSizeInBytes=\"") + c.value + "\" />"});
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.back().attr("value"), c.ok ? "ACK" : "NAK") << c.value;
        EXPECT_EQ(prog_state.hashes_per_table, c.slots) << c.value;
    }
}

TEST(Configure, OptionsStartFromDefaultsEveryTime) {
    harness h;
    configure(h, {"<configure SkipWrite=\"1\" Verbose=\"1\" AlwaysValidate=\"1\" />"});
    EXPECT_TRUE(prog_state.skip_write);
    EXPECT_TRUE(prog_state.verbose);
    EXPECT_TRUE(prog_state.always_validate);
    harness h2;
    configure(h2, {"<configure SkipWrite=\"1\" />", "<configure verbose=\"1\" />"});
    EXPECT_FALSE(prog_state.skip_write);
    EXPECT_TRUE(prog_state.verbose);  // names match without regard to case
}

TEST(Configure, LaterAckAttributeWins) {
    harness h;
    configure(h, {"<configure AckRawData=\"1\" AckRawDataEveryNumPackets=\"4\" />"});
    EXPECT_EQ(prog_state.ack_every_num_packets, 4u);
    harness h2;
    configure(h2, {"<configure AckRawDataEveryNumPackets=\"4\" AckRawData=\"1\" />"});
    EXPECT_EQ(prog_state.ack_every_num_packets, 1u);
    harness h3;
    const auto e = configure(h3, {"<configure AckRawDataEveryNumPackets=\"many\" />"});
    EXPECT_EQ(prog_state.ack_every_num_packets, 0u);
    EXPECT_THAT(harness::logs(e), ::testing::Contains("Failed to get ack_raw_data_every"));
}

TEST(Configure, SkipWriteIsAnnouncedAndFlagsReadTheFirstCharacter) {
    harness h;
    const auto e = configure(h, {"<configure SkipWrite=\"1yes\" Verbose=\"true\" />"});
    EXPECT_EQ(e[0].attr("value"), "skipping write");
    EXPECT_TRUE(prog_state.skip_write);
    EXPECT_FALSE(prog_state.verbose);
}

TEST(Configure, ZlpAwareHostZeroTellsTheBulkLayer) {
    harness h;
    EXPECT_TRUE(sim::usb_link_zlp_enabled());
    configure(h, {"<configure ZlpAwareHost=\"1\" />"});
    EXPECT_TRUE(sim::usb_link_zlp_enabled());
    harness h2;
    configure(h2, {"<configure ZlpAwareHost=\"0\" />"});
    EXPECT_FALSE(sim::usb_link_zlp_enabled());
}

}  // namespace
