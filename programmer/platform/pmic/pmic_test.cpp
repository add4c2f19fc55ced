#include "programmer/platform/pmic/pmic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/platform/framework/device_ids.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/pmic/pmic_regs.h"
#include "programmer/platform/spmi/spmi_regs.h"
#include "programmer/platform/testing/platform_test_support.h"
#include "programmer/platform/testing/prop_blob_test_builder.h"
#include "programmer/platform/timer.h"

namespace {

using platform_test::fixture_board;
using platform_test::ram_log;

class Pmic : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(boot_timer_init(), 0u);
        platform_test::start_ram_log();
    }
    void TearDown() override { drv_props_use(nullptr, 0); }
    // The UART sees every line; the RAM log keeps only the newest.
    std::string log() const { return board_.uart.output; }
    bool logged(const std::string& line) const {
        return log().find(" - " + line + "\r\n") != std::string::npos;
    }
    // A blob with the bus settings and PMIC directories of a test's own.
    void use_dirs(const std::vector<prop_rec_desc>& common,
                  const std::vector<prop_rec_desc>& target) {
        blob_ = platform_test::make_blob(
            {{DEVICE_ID_SPMI, spmi_, 3},
             {DEVICE_ID_PMIC_COMMON, common.data(), static_cast<uint32_t>(common.size())},
             {DEVICE_ID_PMIC_TARGET, target.data(), static_cast<uint32_t>(target.size())}});
        drv_props_use(blob_.data(), static_cast<uint32_t>(blob_.size()));
    }
    const prop_rec_desc spmi_[3] = {prop_blob::u32("pmic_arb_base_addr", SPMI_ARB_BASE),
                                    prop_blob::u32("owner", 0),
                                    prop_blob::u32("PMIC_ARB", SPMI_CONFIG_ARB_V2)};
    std::vector<uint8_t> blob_;
    fixture_board board_;
};

TEST_F(Pmic, DeviceInitDetectsCapturesAndFinishes) {
    ASSERT_EQ(pm_device_init(), 0u);
    EXPECT_EQ(pm_drv.models[0].model, 0x31u);
    EXPECT_EQ(pm_drv.models[1].revision, 0x010101u);
    EXPECT_EQ(pm_drv.models[3].model, 0u);
    EXPECT_EQ(pm_drv.pon_reasons[0], 0x200001u);
    EXPECT_TRUE(logged("BOOT_DUMP: PMIC 1 model 0x32 PON state 0x0"));
    EXPECT_TRUE(logged("BOOT_DUMP: PMIC 2 model 0x33 PON state 0x0"));
    EXPECT_TRUE(logged("PON REASON:PM0:0x200001 PM1:0x0 PM2:0x0 "));
    EXPECT_TRUE(logged("PM_SET_VAL:Start"));
    EXPECT_TRUE(logged("PM_SET_VAL:Skip"));
    EXPECT_TRUE(logged("PBS_GET:2:0x10"));
    EXPECT_EQ(board_.pmic.reg(0, PM_PON_FINAL_CTL), 0x80);
    // The revision byte: ((major << 5) & 0x3f) | (minor & 0x1f) | ((analog << 6) & 0xff).
    EXPECT_EQ(board_.pmic.reg(0, PM_REVID_REV_BYTE), 0x40);
    EXPECT_EQ(board_.pmic.reg(2, PM_REVID_REV_BYTE), 0x61);
    EXPECT_EQ(board_.pmic.reg(4, PM_REVID_REV_BYTE), 0xa0);
    // Nothing else is written: the register lists of the other steps are not provided.
    EXPECT_EQ(board_.pmic.writes.size(), 4u);

    const unsigned commands = board_.pmic.commands;
    EXPECT_EQ(pm_device_init(), 0u);
    EXPECT_EQ(board_.pmic.commands, commands);  // a second call touches no register
}

TEST_F(Pmic, AFailedAccessIsReportedAfterEveryStep) {
    board_.pmic.nak(4, PM_POFF_REASON2);
    EXPECT_EQ(pm_device_init(), PM_ERR_BUS);
    EXPECT_EQ(pm_drv.pon_read[2], 0u);
    EXPECT_TRUE(logged("PON REASON:PM0:0x200001 PM1:0x0 "));
    EXPECT_EQ(board_.pmic.reg(0, PM_PON_FINAL_CTL), 0x80);  // the final step still ran

    platform_test::reset_platform_state();
    board_.pmic.clear_register_faults();
    board_.pmic.clear_channels();
    EXPECT_EQ(pm_device_init(), PM_ERR_BUS);
}

TEST_F(Pmic, DirectoriesDecideTheFinalWriteAndTheSettings) {
    const std::vector<prop_rec_desc> common = {prop_blob::u32_key(PM_PROP_FINAL_CTL, 0)};
    static const uint32_t list[] = {(PM_SETTING_REG << 24) | (2 << 16) | 0x1040, 0x5a,
                                    (PM_SETTING_REG << 24) | (0 << 16) | 0x0841, 0x07,
                                    (PM_SETTING_PBS << 24) | (0 << 16) | 0x7010, 0x33};
    use_dirs(common, {platform_test::word_array("pm_set_val", list, 6)});
    ASSERT_EQ(pm_device_init(), 0u);
    EXPECT_EQ(board_.pmic.reg(0, PM_PON_FINAL_CTL), 0);
    EXPECT_EQ(board_.pmic.reg(2, 0x1040), 0x5a);
    EXPECT_EQ(board_.pmic.reg(0, 0x0841), 0x07);
    EXPECT_EQ(board_.pmic.reg(0, 0x7010), 0);  // PBS entries are not register writes
    EXPECT_TRUE(logged("PM_SET_VAL:End:0"));

    board_.pmic.set_reg(0, 0x0841, 0x06);
    EXPECT_EQ(pm_config_selftest(), 0u);
    EXPECT_TRUE(logged("PASS:2,0x1040,set:0x5A,get:0x5A"));
    EXPECT_TRUE(logged("VIOLATION:0,0x841,set:0x7,get:0x6"));
    EXPECT_TRUE(logged("PBS:0:0x7010,0x33"));
}

TEST_F(Pmic, ModelsWithoutTheirDirectoryAreReported) {
    board_.pmic.set_reg(4, PM_REVID_MODEL, 0x44);
    EXPECT_EQ(pm_device_init(), 0u);
    EXPECT_TRUE(logged("PMIC:  Initialization failed hProp_target handle retrieval!"));
    EXPECT_TRUE(logged("PM_SET_VAL:Skip"));
    EXPECT_EQ(pm_config_selftest(), 0u);
}

TEST_F(Pmic, VerboseReasonLogDecodesEveryRegister) {
    ASSERT_EQ(pm_comm_init(), 0u);
    pm_drv.pon_captured = 1;
    pm_drv.pon_read[1] = 1;
    // PON2 0x80 (no names), POFF2 UVLO, warm reset 1 PMIC_WD, soft reset 2 CHARGER.
    pm_drv.pon_reasons[1] = 0x1000'0010'0400'8000ull;
    pm_log_pon_reasons(1);
    const std::string text = log();
    const size_t begin = text.find("BEGIN PON REASENS LOG");
    ASSERT_NE(begin, std::string::npos);
    const std::vector<std::string> lines = {
        "PON REASON for PMIC# 1: 0x1000001004008000 ",
        "PON RESEN1 STATUS: 0x0",
        "PON RESEN2 STATUS: 0x80",
        "POFF RESEN1 STATUS: 0x0",
        "POFF RESEN2 STATUS: 0x4",
        "    UVLO",
        "WARM RESET RESEN1 STATUS: 0x10",
        "    PMIC_WD",
        "WARM RESET RESEN2 STATUS: 0x0",
        "SOFT RESET RESEN1 STATUS: 0x0",
        "SOFT RESET RESEN2 STATUS: 0x10",
        "    CHARGER",
        "END PON REASENS LOG -------------------------",
    };
    size_t at = begin;
    for (const std::string& l : lines) {
        const size_t next = text.find(" - " + l + "\r\n", at);
        ASSERT_NE(next, std::string::npos) << l;
        at = next + 1;
    }
    EXPECT_EQ(text.find("PMIC# 0", begin), std::string::npos);  // slot 0's word was not read
}

TEST_F(Pmic, TypeCAndInputStates) {
    ASSERT_EQ(pm_comm_init(), 0u);
    struct cc_case {
        uint8_t status;
        uint32_t state;
    };
    for (const cc_case& c :
         {cc_case{0x40, 1}, cc_case{0xc0, 1}, cc_case{0x80, 3}, cc_case{0x00, 2}}) {
        board_.pmic.set_reg(2, PM_TYPEC_BASE + PM_TYPEC_STATUS_OFFSET, c.status);
        uint32_t state = 99;
        ASSERT_EQ(pm_typec_cc_state(&state), 0u);
        EXPECT_EQ(state, c.state) << int{c.status};
    }
    EXPECT_EQ(pm_typec_cc_state(nullptr), PM_ERR_NO_STATE);
    board_.pmic.nak(2, PM_TYPEC_BASE + PM_TYPEC_STATUS_OFFSET);
    uint32_t state = 0;
    EXPECT_EQ(pm_typec_cc_state(&state), PM_ERR_BUS);

    const uint32_t inputs[8] = {0, 1, 2, 4, 3, 4, 4, 4};
    for (uint8_t v = 0; v < 8; ++v) {
        board_.pmic.set_reg(2, PM_USB_INPUT_STATUS, static_cast<uint8_t>(0xf8 | v));
        ASSERT_EQ(pm_usb_input_state(&state), 0u);
        EXPECT_EQ(state, inputs[v]) << int{v};
    }

    board_.pmic.clear_channels();
    for (uint32_t periph : {0x01u, 0x08u, 0x10u}) {
        board_.pmic.add_channel(2, periph);
    }
    platform_test::reset_platform_state();
    ASSERT_EQ(pm_comm_init(), 0u);
    EXPECT_EQ(pm_typec_cc_state(&state), PM_ERR_NO_TYPEC);
}

TEST_F(Pmic, AccessForms) {
    ASSERT_EQ(pm_bus_ready(), 0u);
    const uint8_t data[3] = {1, 2, 3};
    ASSERT_EQ(pm_write_bytes(0, 0x0840, data, 3, 0), 0u);
    uint8_t back[3] = {};
    ASSERT_EQ(pm_read_bytes(0, 0x0840, back, 3, 0), 0u);
    EXPECT_EQ(back[2], 3);
    board_.pmic.set_reg(0, 0x0844, 0xf5);
    uint8_t v = 0;
    ASSERT_EQ(pm_read_masked(0, 0x0844, 0x0f, &v, 0), 0u);
    EXPECT_EQ(v, 0x05);
    EXPECT_EQ(pm_read_byte(0, 0x0844, nullptr, 0), PM_ERR_BUS);
    EXPECT_EQ(pm_read_byte(0, 0x4000, &v, 0), PM_ERR_BUS);  // no channel
    pm_drv.initialized = 0;
    EXPECT_EQ(pm_read_byte(0, 0x0844, &v, 0), PM_ERR_BUS);
}

TEST_F(Pmic, ChargerCallsWriteNothing) {
    ASSERT_EQ(pm_comm_init(), 0u);
    const size_t writes = board_.pmic.writes.size();
    EXPECT_EQ(pm_chg_set_input_limits(0, 0, 904, 500, 1), 0u);
    EXPECT_EQ(pm_chg_enable(0, 0, 1), 0u);
    EXPECT_EQ(pm_chg_set_input_limits(3, 0, 904, 500, 1), PM_ERR_BUS);  // no PMIC there
    EXPECT_EQ(board_.pmic.writes.size(), writes);
}

}  // namespace
