// The protocol storage layer over the emulated card.
#include "programmer/storage/prog_storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"

namespace {

using prog_test::harness;
using ::testing::ElementsAre;

prog_storage* storage() {
    return &prog_state.storage;
}

TEST(Storage, SelectionFollowsTheCardsPartitions) {
    harness h;  // four physical partitions
    EXPECT_EQ(storage_select_partition(storage(), 3), 0);
    EXPECT_EQ(storage_select_partition(storage(), 7), 0);
    EXPECT_EQ(storage_select_partition(storage(), 8), 0);
    EXPECT_EQ(storage_select_partition(storage(), 256), 0);
    EXPECT_EQ(storage_select_partition(storage(), 2), 1);
    EXPECT_EQ(storage_num_sectors(storage()), 64u);
    sim::emmc_description gp = harness::small_card();
    gp.sectors[7] = 32;
    harness h2(gp);
    EXPECT_EQ(storage_select_partition(storage(), 7), 1);
    EXPECT_EQ(storage_num_sectors(storage()), 32u);
}

TEST(Storage, ReleasedPartitionRefusesEveryOperation) {
    harness h;
    uint8_t buf[512] = {};
    int32_t err = 0;
    ASSERT_EQ(storage_select_partition(storage(), 0), 1);
    EXPECT_EQ(storage_release_partition(storage()), 1);
    EXPECT_EQ(storage_release_partition(storage()), 0);
    EXPECT_EQ(storage_read_sectors(storage(), buf, 0, 1), 0);
    EXPECT_EQ(storage_write_sectors(storage(), buf, 0, 1, &err), 0);
    EXPECT_EQ(storage_erase_sectors(storage(), 0, 1), 0);
    EXPECT_EQ(storage_num_sectors(storage()), 0u);
    ASSERT_EQ(storage_select_partition(storage(), 0), 1);
    EXPECT_EQ(storage_read_sectors(storage(), buf, 0, 1), 1);
}

TEST(Storage, WideStartsAndCountsAreRefusedNotWrapped) {
    harness h;
    uint8_t buf[512] = {1};
    int32_t err = 0;
    ASSERT_EQ(storage_select_partition(storage(), 0), 1);
    // 2^32 + 5 would land on sector 5 if cut to 32 bits.
    EXPECT_EQ(storage_write_sectors(storage(), buf, (uint64_t{1} << 32) + 5, 1, &err), 0);
    EXPECT_EQ(storage_read_sectors(storage(), buf, 0, 0x10001), 0);
    uint8_t back[512];
    ASSERT_EQ(h.card().read(0, 5, 1, back), 0);
    EXPECT_EQ(back[0], 0);

    // Erases cut to 32 bits would land on sectors 0 and 5.
    std::vector<uint8_t> ones(512, 0xff);
    ASSERT_EQ(h.card().write(0, 0, 1, ones.data()), 0);
    ASSERT_EQ(h.card().write(0, 5, 1, ones.data()), 0);
    EXPECT_EQ(storage_erase_sectors(storage(), (uint64_t{1} << 32) + 5, 1), 0);
    EXPECT_EQ(storage_erase_sectors(storage(), 0, (uint64_t{1} << 32) + 1), 0);
    EXPECT_EQ(storage_erase_sectors(storage(), 5, 0xffffffffu), 0);
    for (uint32_t sector : {0u, 5u}) {
        ASSERT_EQ(h.card().read(0, sector, 1, back), 0);
        EXPECT_EQ(back[0], 0xff) << sector;
    }
}

TEST(Storage, EraseAllCoversTheLastSector) {
    harness h;
    std::vector<uint8_t> ones(512, 0xff);
    ASSERT_EQ(h.card().write(0, 999, 1, ones.data()), 0);
    ASSERT_EQ(storage_select_partition(storage(), 0), 1);
    EXPECT_EQ(storage_erase_all(storage()), 1);
    uint8_t back[512];
    ASSERT_EQ(h.card().read(0, 999, 1, back), 0);
    EXPECT_EQ(back[0], 0);
}

TEST(Storage, OpeningSelectsTheUserAreaButKeepsTheBootConfiguration) {
    sim::emmc_description d = harness::small_card();
    d.boot_partition = 1;
    d.block_size = 4096;
    harness h(d);
    EXPECT_EQ(h.card().description().boot_partition, 1u);
    EXPECT_EQ(h.card().active(), 0u);
    EXPECT_EQ(prog_state.storage.sector_size, 4096u);
    ASSERT_EQ(storage_select_partition(storage(), 2), 1);
    EXPECT_EQ(storage_set_bootable(storage()), 1);
    EXPECT_EQ(h.card().description().boot_partition, 2u);
}

TEST(Storage, ExtrasAreStoredAndLoggedBack) {
    harness h;
    EXPECT_EQ(storage_set_extra(storage(), "drive5_size_in_kb", "1024"), 1);
    EXPECT_EQ(prog_state.storage.drive_size[1], 2048u);
    EXPECT_EQ(storage_set_extra(storage(), "ENH_SIZE", "0x10"), 1);
    EXPECT_EQ(storage_set_extra(storage(), "GPP_ENH_FLAG", "lots"), 0);
    EXPECT_EQ(prog_state.storage.gpp_enh_flag, 0u);
    EXPECT_EQ(storage_set_extra(storage(), "DRIVE8_SIZE_IN_KB", "1"), 0);
    storage_log_extras(storage());
    EXPECT_THAT(
        harness::logs(h.take()),
        ElementsAre("DRIVE4_SIZE_IN_KB 0", "DRIVE5_SIZE_IN_KB 1024", "DRIVE6_SIZE_IN_KB 0",
                    "DRIVE7_SIZE_IN_KB 0", "ENH_SIZE 16", "ENH_START_ADDR 0", "GPP_ENH_FLAG 0"));
    EXPECT_EQ(storage_commit_extras(storage()), 1);
}

TEST(Storage, InformationLines) {
    harness h;
    ASSERT_EQ(storage_select_partition(storage(), 0), 1);
    ASSERT_EQ(storage_log_info(storage()), 1);
    const auto logs = harness::logs(h.take());
    ASSERT_EQ(logs.size(), 7u);
    EXPECT_EQ(logs[0], "num_partition_sectors=1000");
    EXPECT_EQ(logs[2], "num_physical_partitions=4");
    EXPECT_EQ(logs[5], "Product name=EMUL8G");
    EXPECT_EQ(logs[6],
              "{&quot;storage_info&quot;: {&quot;total_blocks&quot;:1000, "
              "&quot;block_size&quot;:512, &quot;page_size&quot;:512, &quot;num_physical&quot;:4, "
              "&quot;mfr_id&quot;:21, &quot;serial_num&quot;:305441741, "
              "&quot;fw_version&quot;:&quot;1&quot;,&quot;mem_type&quot;:&quot;eMMC&quot;,"
              "&quot;prod_name&quot;:&quot;EMUL8G&quot;}}");
}

TEST(Storage, NoUserAreaMeansStorageInitFails) {
    harness h;
    sim::emmc_attach(nullptr);
    prog_storage s{};
    prog_storage_reset_handles(&s);
    EXPECT_EQ(prog_storage_open_all(&s), 0);
    sim::emmc_attach(&h.card());
}

}  // namespace

namespace {

TEST(Storage, NothingOfAPreviousRunSurvivesARestart) {
    prog_test::harness h;
    ASSERT_EQ(storage_set_extra(&prog_state.storage, "DRIVE4_SIZE_IN_KB", "8"), 1);
    prog_state.skip_write = 1;
    prog_state_init();
    EXPECT_EQ(prog_state.storage.drive_size[0], 0u);
    EXPECT_EQ(prog_state.skip_write, 0);
    EXPECT_EQ(prog_state.storage.current, kStorageNoPartition);
}

}  // namespace
