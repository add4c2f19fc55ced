#include "programmer/sim/emmc/emmc_card.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "programmer/storage/blockdev.h"

namespace {

class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/emmc_test_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

sim::emmc_description tiny() {
    sim::emmc_description d;
    d.sectors[0] = 64;
    d.sectors[1] = 8;
    d.sectors[2] = 8;
    d.sectors[3] = 4;
    return d;
}

off_t file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(EmmcCard, FirstUseCreatesTheCardAndContentSurvivesReopening) {
    TempDir dir;
    std::vector<uint8_t> data(1024, 0x5a);
    {
        auto card = sim::emmc_card::open_dir(dir.path(), tiny());
        EXPECT_EQ(card->write(0, 3, 2, data.data()), BLOCKDEV_OK);
        EXPECT_EQ(card->set_boot_partition(1), BLOCKDEV_OK);
        const uint8_t fw[4] = {1, 2, 3, 4};
        EXPECT_EQ(card->firmware_update(fw, sizeof(fw)), BLOCKDEV_OK);
    }
    EXPECT_EQ(file_size(dir.path() + "/part0.img"), 64 * 512);
    EXPECT_EQ(file_size(dir.path() + "/part1.img"), 8 * 512);
    auto card = sim::emmc_card::open_dir(dir.path());  // the description wins over defaults
    EXPECT_EQ(card->sectors(0), 64u);
    EXPECT_EQ(card->description().boot_partition, 1u);
    EXPECT_EQ(card->description().fw_version, 2u);
    std::vector<uint8_t> back(1024);
    EXPECT_EQ(card->read(0, 3, 2, back.data()), BLOCKDEV_OK);
    EXPECT_EQ(back, data);
}

TEST(EmmcCard, TransfersNeverGoBeyondAPartition) {
    TempDir dir;
    auto card = sim::emmc_card::open_dir(dir.path(), tiny());
    std::vector<uint8_t> buf(512 * 2);
    EXPECT_EQ(card->write(0, 63, 2, buf.data()), BLOCKDEV_ERR_RANGE);
    EXPECT_EQ(card->read(0, 0xffffffffu, 2, buf.data()), BLOCKDEV_ERR_RANGE);
    EXPECT_EQ(card->write(4, 0, 1, buf.data()), BLOCKDEV_ERR_RANGE);  // absent GP partition
    EXPECT_EQ(card->write(0, 63, 1, buf.data()), BLOCKDEV_OK);
    EXPECT_EQ(file_size(dir.path() + "/part0.img"), 64 * 512);
}

TEST(EmmcCard, EraseReadsBackAsZeros) {
    auto card = sim::emmc_card::in_memory(tiny());
    std::vector<uint8_t> data(512 * 4, 0xff), back(512 * 4);
    ASSERT_EQ(card->write(0, 60, 4, data.data()), BLOCKDEV_OK);
    ASSERT_EQ(card->erase(0, 61, 3), BLOCKDEV_OK);
    ASSERT_EQ(card->read(0, 60, 4, back.data()), BLOCKDEV_OK);
    EXPECT_EQ(back[0], 0xff);
    EXPECT_EQ(back[512], 0);
    EXPECT_EQ(back[2047], 0);
}

TEST(EmmcCard, FaultsFromTheDescriptionFile) {
    TempDir dir;
    {
        std::ofstream out(dir.path() + "/card.conf");
        out << "block_size=512\nsectors.0=64\nsectors.1=8\nsectors.2=8\nsectors.3=4\n"
               "fault_read=0:10\nfault_write=0:20\ncorrupt_writes=1\n";
    }
    auto card = sim::emmc_card::open_dir(dir.path());
    std::vector<uint8_t> buf(512 * 2, 0x11);
    EXPECT_EQ(card->read(0, 9, 2, buf.data()), BLOCKDEV_ERR_IO);
    EXPECT_EQ(card->read(0, 11, 2, buf.data()), BLOCKDEV_OK);
    EXPECT_EQ(card->write(0, 19, 2, buf.data()), BLOCKDEV_ERR_IO);
    std::vector<uint8_t> data(512, 0x11), back(512);
    EXPECT_EQ(card->write(0, 30, 1, data.data()), BLOCKDEV_OK);
    EXPECT_EQ(card->read(0, 30, 1, back.data()), BLOCKDEV_OK);
    EXPECT_EQ(back[0], 0xee);  // stored corrupted
    EXPECT_EQ(back[1], 0x11);
}

TEST(EmmcCard, MalformedDescriptionIsRefused) {
    EXPECT_THROW(sim::emmc_parse_description("sectors.0=lots\n"), std::runtime_error);
    EXPECT_THROW(sim::emmc_parse_description("sectors.9=1\n"), std::runtime_error);
    EXPECT_THROW(sim::emmc_parse_description("fault_read=7\n"), std::runtime_error);
    EXPECT_THROW(sim::emmc_parse_description("block_size=100\n"), std::runtime_error);
    const sim::emmc_description d = sim::emmc_parse_description("# note\nunknown=1\nserial=0x10\n");
    EXPECT_EQ(d.serial, 16u);
}

TEST(EmmcCard, GeneralPurposePartitionsCountAsPhysicalPartitions) {
    sim::emmc_description d = tiny();
    EXPECT_EQ(sim::emmc_card::in_memory(d)->num_physical_partitions(), 4u);
    d.sectors[5] = 16;
    EXPECT_EQ(sim::emmc_card::in_memory(d)->num_physical_partitions(), 6u);
}

TEST(EmmcCard, OnlyUserAndBootPartitionsCanBoot) {
    auto card = sim::emmc_card::in_memory(tiny());
    EXPECT_EQ(card->set_boot_partition(2), BLOCKDEV_OK);
    EXPECT_EQ(card->set_boot_partition(3), BLOCKDEV_ERR_UNSUPPORTED);
    EXPECT_EQ(card->description().boot_partition, 2u);
}

TEST(BlockDevSim, HandlesDriveTheAttachedCard) {
    auto card = sim::emmc_card::in_memory(tiny());
    sim::emmc_attach(card.get());
    blockdev_handle* h = blockdev_open(0, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->magic, kBlockDevMagic);
    blockdev_info info;
    ASSERT_EQ(blockdev_get_info(h, &info), BLOCKDEV_OK);
    EXPECT_EQ(info.num_blocks, 8u);
    EXPECT_EQ(info.num_physical_partitions, 4u);
    EXPECT_STREQ(info.product_name, "EMUL8G");
    EXPECT_EQ(blockdev_open(0, 4), nullptr);  // absent
    EXPECT_EQ(blockdev_open(1, 0), nullptr);  // no second slot
    EXPECT_EQ(blockdev_close(h), BLOCKDEV_OK);
    EXPECT_EQ(blockdev_get_info(h, &info), BLOCKDEV_ERR_INVALID);  // closed
    blockdev_handle forged{kBlockDevMagic, 0, 0, 0};
    EXPECT_EQ(blockdev_get_info(&forged, &info), BLOCKDEV_ERR_INVALID);
    sim::emmc_attach(nullptr);
    EXPECT_EQ(blockdev_open(0, 0), nullptr);
}

}  // namespace
