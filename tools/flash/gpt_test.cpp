#include "tools/flash/gpt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/flash/crc.h"
#include "tools/flash/plan_file.h"
#include "tools/flash/testing/test_support.h"

namespace flash {
namespace {

using testing::le;
using testing::slurp;

class GptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/flash-gpt-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(GptTest, KnownDiskSizeGivesCompleteTablesAtBothEnds) {
    GptDiskSpec layout_def = sample_disk_spec();
    const uint64_t n = 65536;
    layout_def.disk_sectors = n;
    std::string error;
    auto disk = build_gpt_disk(layout_def, dir, &error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->primary_sectors, 34u);
    EXPECT_EQ(disk->backup_sectors, 33u);
    auto primary = slurp(dir + "/gpt_main0.bin");
    auto backup = slurp(dir + "/gpt_backup0.bin");
    ASSERT_EQ(primary.size(), 34u * 512);
    ASSERT_EQ(backup.size(), 33u * 512);

    // Protective MBR: one 0xEE partition from LBA 1 over the rest of the disk.
    EXPECT_EQ(primary[510], 0x55);
    EXPECT_EQ(primary[511], 0xAA);
    EXPECT_EQ(primary[446 + 4], 0xEE);
    EXPECT_EQ(le(&primary[446 + 8], 4), 1u);
    EXPECT_EQ(le(&primary[446 + 12], 4), n - 1);

    EXPECT_EQ(check_gpt_header(&primary[512], &primary[1024], 32 * 512, 1, n - 1, 2), "");
    EXPECT_EQ(check_gpt_header(&backup[32 * 512], &backup[0], 32 * 512, n - 1, 1, n - 33), "");
    EXPECT_EQ(std::memcmp(&primary[1024], &backup[0], 32 * 512), 0);
    EXPECT_EQ(le(&primary[512 + 40], 8), 34u);
    EXPECT_EQ(le(&primary[512 + 48], 8), n - 34);

    // Entries: in order, not overlapping, inside the usable area, with the images' sizes.
    uint64_t next = 34;
    for (size_t i = 0; i < disk->partitions.size(); ++i) {
        const uint8_t* e = &primary[1024 + 128 * i];
        const GptPartition& p = disk->partitions[i];
        EXPECT_EQ(le(e + 32, 8), p.first_lba);
        EXPECT_EQ(le(e + 40, 8), p.last_lba);
        EXPECT_EQ(p.first_lba, next);
        EXPECT_GE((p.last_lba - p.first_lba + 1) * 512, p.image_bytes);
        next = p.last_lba + 1;
        EXPECT_EQ(slurp(dir + "/" + p.file).size(), p.image_bytes);
        EXPECT_EQ(e[56], static_cast<uint8_t>(p.name[0]));
    }
    EXPECT_LE(next, n - 33);
    EXPECT_EQ(disk->min_disk_sectors, next + 33);
}

TEST_F(GptTest, CheckerFindsWhatAReaderWouldRefuse) {
    GptDiskSpec layout_def = sample_disk_spec();
    layout_def.disk_sectors = 4096 * 8;
    std::string error;
    ASSERT_TRUE(build_gpt_disk(layout_def, dir, &error)) << error;
    auto p = slurp(dir + "/gpt_main0.bin");
    const uint64_t n = 4096 * 8;
    EXPECT_EQ(check_gpt_header(&p[512], &p[1024], 32 * 512, 1, n - 1, 2), "");
    EXPECT_NE(check_gpt_header(&p[512], &p[1024], 32 * 512, 1, n - 2, 2), "");
    auto q = p;
    q[1024 + 100] ^= 1;
    EXPECT_NE(check_gpt_header(&q[512], &q[1024], 32 * 512, 1, n - 1, 2), "");
    q = p;
    q[512 + 60] ^= 1;
    EXPECT_NE(check_gpt_header(&q[512], &q[1024], 32 * 512, 1, n - 1, 2), "");
    q = p;
    q[512] = 'X';
    EXPECT_NE(check_gpt_header(&q[512], &q[1024], 32 * 512, 1, n - 1, 2), "");
}

TEST_F(GptTest, PlanPlacesBackupFromTheEndAndPatchesSizeFieldsThenCrcs) {
    std::string error;
    auto disk = build_gpt_disk(sample_disk_spec(), dir, &error);
    ASSERT_TRUE(disk) << error;
    auto plan = load_plan(dir + "/" + disk->plan_file, &error);
    ASSERT_TRUE(plan) << error;
    std::vector<const PlanElement*> programs, patches;
    for (const auto& e : plan->elements) {
        (e.tag == "program" ? programs : patches).push_back(&e);
    }
    ASSERT_EQ(programs.size(), disk->partitions.size() + 2);
    EXPECT_EQ(programs.front()->get("filename"), "gpt_main0.bin");
    EXPECT_EQ(programs.back()->get("filename"), "gpt_backup0.bin");
    EXPECT_EQ(programs.back()->get("start_sector"), "NUM_DISK_SECTORS-33.");
    EXPECT_EQ(programs.back()->get("num_partition_sectors"), "33");
    ASSERT_FALSE(patches.empty());
    for (const auto* p : patches) {
        EXPECT_EQ(p->get("filename"), "DISK");
        EXPECT_LE(std::stoul(p->get("size_in_bytes")), 8u);
        EXPECT_LE(std::stoul(p->get("byte_offset")) + std::stoul(p->get("size_in_bytes")), 512u);
    }
    // A header's CRC is computed last, over a cleared CRC field.
    EXPECT_EQ(patches[patches.size() - 2]->get("value"), "0");
    EXPECT_EQ(patches.back()->get("value"), "CRC32(NUM_DISK_SECTORS-1.,92)");
}

}  // namespace
}  // namespace flash
