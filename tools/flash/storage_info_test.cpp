#include "tools/flash/storage_info.h"

#include <gtest/gtest.h>

namespace flash {
namespace {

TEST(StorageInfo, DeviceLineBecomesFieldsInWords) {
    const std::string line =
        "{&quot;storage_info&quot;: {&quot;total_blocks&quot;:16384, &quot;block_size&quot;:512, "
        "&quot;page_size&quot;:512, &quot;num_physical&quot;:4, &quot;mfr_id&quot;:21, "
        "&quot;serial_num&quot;:123456, &quot;fw_version&quot;:&quot;7&quot;,"
        "&quot;mem_type&quot;:&quot;eMMC&quot;,&quot;prod_name&quot;:&quot;CARD 42&quot;}}";
    EXPECT_EQ(decode_quotes("a&quot;b&quot;&quot;&quo"), "a\"b\"\"&quo");
    auto fields = parse_storage_info(line);
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 9u);
    EXPECT_EQ((*fields)[0], (std::pair<std::string, std::string>{"total_blocks", "16384"}));
    EXPECT_EQ((*fields)[6], (std::pair<std::string, std::string>{"fw_version", "7"}));
    EXPECT_EQ((*fields)[8], (std::pair<std::string, std::string>{"prod_name", "CARD 42"}));
    std::string text = storage_info_text(*fields);
    EXPECT_NE(text.find("  total blocks         16384\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  product name         CARD 42\n"), std::string::npos) << text;
    // A control character in the device's text is shown, never sent to the terminal.
    auto odd = parse_storage_info("{\"storage_info\": {\"prod_name\":\"A\x1b[2JB\"}}");
    ASSERT_TRUE(odd);
    EXPECT_NE(storage_info_text(*odd).find("A\\x1B[2JB"), std::string::npos);
}

TEST(StorageInfo, OtherLinesAreNotTakenForIt) {
    for (const char* line : {"num_partition_sectors=16384", "", "{", "{&quot;a&quot;:}",
                             "{\"a\":1,}", "{\"a\":1} trailing", "{\"a\":\"open}",
                             "{\"a\":{\"b\":{\"c\":{\"d\":{\"e\":{\"f\":1}}}}}}"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parse_storage_info(line));
    }
}

}  // namespace
}  // namespace flash
