#include "programmer/platform/boot_services.h"

#include <gtest/gtest.h>

#include <cstring>

#include "programmer/platform/main_ctl.h"
#include "programmer/platform/sbl1.h"
#include "programmer/platform/testing/platform_test_support.h"

namespace {

using platform_test::fixture_board;
using platform_test::outcome;
using platform_test::run;

TEST(BootServices, SharedDataCopyRearrangesThePlatformBlock) {
    fixture_board board;
    board.pbl_apps.boot_mode = 4;
    board.pbl_apps.pbl_version = 7;
    board.pbl_platform.chip_id = 0x1234;
    board.pbl_platform.mmu_flags = PBL_MMU_ENABLED;
    board.pbl_platform.page_table_base = 0x86300000;
    board.pbl_platform.page_table_size = 0x10000;
    EXPECT_EQ(boot_get_boot_mode(), 0u);  // nothing copied yet
    boot_shared_data_copy(&board.pbl);
    EXPECT_EQ(boot_get_boot_mode(), 4u);
    EXPECT_EQ(memcmp(&boot_svc.shared.apps, &board.pbl_apps, sizeof board.pbl_apps), 0);
    const boot_platform_info& p = boot_svc.shared.platform;
    EXPECT_EQ(p.chip_id, 0x1234u);
    EXPECT_EQ(p.mmu_enabled, 1u);
    EXPECT_EQ(p.page_table_base, 0x86300000u);
    EXPECT_EQ(p.pbl_version, 7u);

    boot_shared_info_init();
    EXPECT_EQ(memcmp(boot_svc.info.platform_data, &p, BOOT_PLATFORM_DATA_SIZE), 0);
}

TEST(BootServices, ClobberTableRefusesWrappingRegionsAndOverflow) {
    fixture_board board;
    EXPECT_EQ(run([] { boot_clobber_protect(0xffff0000, 0x20000); }), outcome::reset);
    EXPECT_EQ(boot_err.record.first.code, BOOT_ERR_CLOBBER);

    platform_test::reset_platform_state();
    boot_clobber_protect(0xfffff000, 0x1000);  // ends exactly at the top: no wrap
    for (uint32_t i = 1; i < BOOT_CLOBBER_MAX; ++i) {
        boot_clobber_protect(i * 0x10000, 0x100);
    }
    EXPECT_EQ(boot_svc.clobber.count, BOOT_CLOBBER_MAX);
    EXPECT_FALSE(boot_clobber_check(0x200f0, 0x20));  // overlaps 0x20000 + 0x100
    EXPECT_TRUE(boot_clobber_check(0x20100, 0x10));   // just past it
    EXPECT_FALSE(boot_clobber_check(0xfffffff0, 0x20));
    EXPECT_EQ(run([] { boot_clobber_protect(0x90000000, 4); }), outcome::reset);
    EXPECT_EQ(boot_err.record.first.code, BOOT_ERR_CLOBBER);
    EXPECT_EQ(boot_svc.clobber.count, BOOT_CLOBBER_MAX);
}

TEST(BootServices, HashTypeSelection) {
    fixture_board board;
    EXPECT_EQ(boot_hash_select(1), 0u);
    EXPECT_EQ(main_ctl.hash_type.digest_len, 20u);
    EXPECT_EQ(boot_hash_select(3), BOOT_HASH_REFUSED);
    EXPECT_EQ(main_ctl.hash_type.type, 1u);  // a refusal keeps the selection
    EXPECT_EQ(boot_hash_select(2), 0u);
    EXPECT_EQ(main_ctl.hash_type.digest_len, 32u);
}

}  // namespace
