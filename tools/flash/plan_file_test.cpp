/*
 * Checks parse_plan on text held in the tests: which elements it keeps and in what order, how
 * attribute lookups behave, and which documents it refuses with what message.
 */
#include "tools/flash/plan_file.h"

#include <gtest/gtest.h>

namespace flash {
namespace {

TEST(PlanFile, TakesProgramAndPatchElementsAtAnyDepthInOrder) {
    std::string error;
    auto plan = parse_plan(R"xml(<?xml version="1.0" ?>
<!-- a layout made by hand -->
<data>
  <program SECTOR_SIZE_IN_BYTES="512" filename="gpt_main0.bin" num_partition_sectors="34"
           physical_partition_number="0" start_sector="0" />
  <!-- <program filename="commented.bin" start_sector="9" /> -->
  <group><PROGRAM filename="boot.img" start_sector="NUM_DISK_SECTORS-33." /></group>
  <patch filename="DISK" start_sector="1" byte_offset="16" size_in_bytes="4" value="CRC32(1,92)"/>
  <other filename="x" />
</data>)xml",
                           &error);
    ASSERT_TRUE(plan) << error;
    // Three remain because the program inside the comment is part of a comment node and `other` is
    // neither of the two tags.
    ASSERT_EQ(plan->elements.size(), 3u);
    EXPECT_EQ(plan->elements[0].tag, "program");
    // The document spells this attribute in lower case, so the lookup has to ignore case.
    EXPECT_EQ(plan->elements[0].get("FILENAME"), "gpt_main0.bin");
    EXPECT_EQ(plan->elements[1].tag, "program");
    EXPECT_EQ(plan->elements[1].get("start_sector"), "NUM_DISK_SECTORS-33.");
    EXPECT_EQ(plan->elements[2].tag, "patch");
    EXPECT_EQ(plan->elements[2].get("value"), "CRC32(1,92)");
    EXPECT_EQ(plan->elements[2].get("absent", "fallback"), "fallback");
}

TEST(PlanFile, RefusesDocumentsThatAreNotWellFormed) {
    // In turn: empty text, a program still open when data closes, a root left open, and the same
    // attribute given twice.
    for (const char* text :
         {"", "<data><program filename=\"a\"></data>", "<data>", "<data a=\"1\" a=\"2\"/>"}) {
        std::string error;
        EXPECT_FALSE(parse_plan(text, &error)) << text;
        EXPECT_NE(error.find("well-formed"), std::string::npos);
    }
}

TEST(PlanFile, NeverFetchesExternalEntities) {
    std::string error;
    auto plan = parse_plan(R"xml(<?xml version="1.0"?>
<!DOCTYPE data [ <!ENTITY secret SYSTEM "file:///etc/hostname"> ]>
<data><program filename="&secret;" start_sector="0" /></data>)xml",
                           &error);
    // An external entity in an attribute is not well-formed; the file behind it is never read.
    EXPECT_FALSE(plan);
    // This wording comes from libxml2's own message, which parse_plan appends to its error.
    EXPECT_NE(error.find("external entity"), std::string::npos) << error;
}

}  // namespace
}  // namespace flash
