#include "tools/flash/device_xml.h"

#include <gtest/gtest.h>

namespace flash {
namespace {

TEST(CommandDoc, IsOneElementInsideDataWithAttributesInOrder) {
    EXPECT_EQ(CommandDoc("program")
                  .attr("SECTOR_SIZE_IN_BYTES", 512)
                  .attr("start_sector", "NUM_DISK_SECTORS-33.")
                  .str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data><program SECTOR_SIZE_IN_BYTES="
              "\"512\" start_sector=\"NUM_DISK_SECTORS-33.\" /></data>");
    EXPECT_EQ(CommandDoc("nop").str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data><nop /></data>");
}

TEST(DeviceElement, ReadsResponsesWithTheirAttributes) {
    auto e = parse_device_element(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data><response value=\"ACK\" "
        "rawmode=\"true\" /></data>");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, DeviceElement::Kind::response);
    EXPECT_TRUE(e->ack());
    ASSERT_NE(e->find("RAWMODE"), nullptr);
    EXPECT_EQ(*e->find("rawmode"), "true");

    auto nak = parse_device_element(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data><response value=\"NAK\" "
        "MaxPayloadSizeToTargetInBytes=\"16384\" TargetName=\"8953\" /></data>");
    ASSERT_TRUE(nak);
    EXPECT_FALSE(nak->ack());
    ASSERT_EQ(nak->attrs.size(), 2u);
    EXPECT_EQ(nak->attrs[1].first, "TargetName");
    EXPECT_EQ(nak->attrs[1].second, "8953");
}

TEST(DeviceElement, LogTextKeepsQuotesAndBracketsTheDeviceDoesNotEscape) {
    struct Case {
        const char* text;
    } cases[] = {{"Validation is enabled."},
                 {"say \"hi\" <now>"},
                 {"{&quot;storage_info&quot;: {&quot;total_blocks&quot;:8192}}"},
                 {""}};
    for (const auto& c : cases) {
        std::string bytes = std::string(
                                "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data><log "
                                "value=\"") +
                            c.text + "\" /></data>";
        auto e = parse_device_element(bytes);
        ASSERT_TRUE(e) << c.text;
        EXPECT_EQ(e->kind, DeviceElement::Kind::log);
        EXPECT_EQ(e->value, c.text);
    }
}

TEST(DeviceElement, RefusesWhatIsNeitherLogNorResponse) {
    for (const char* bytes : {"", "raw sector data", "<data><response /></data>",
                              "<data><response value=\"ACK /></data>", "<log value=\"x"}) {
        EXPECT_FALSE(parse_device_element(bytes)) << bytes;
    }
}

}  // namespace
}  // namespace flash
