// Battery updates in normal mode (the saved file) and the charger-mode hooks.
#include <healthd/healthd.h>
#include <sys/stat.h>

#include "test_fixture.h"

namespace healthd_board {
namespace {

using halos::fake::Op;
constexpr const char* kTemp = "/persist/bms/batt_info.txt.tmp";

class BatteryUpdate : public BoardTest {
  protected:
    BatteryUpdate() {
        os.makeDirectory("/persist/bms");
        os.writeFile(kResistanceIdNode, "12345\n");
        props.batteryPresent = true;
        props.batteryLevel = 80;
        props.batteryVoltage = 3900;
        props.batteryTemperature = 250;
        props.batteryFullCharge = 3000000;
    }
    android::BatteryProperties props;
};

TEST_F(BatteryUpdate, SavesTheValuesAsA100ByteFileOnlyWhenTheyChange) {
    EXPECT_EQ(healthd_board_battery_update(&props), 1);
    EXPECT_EQ(os.readFile(kBattInfoFile), battFile("80:12:3900:250:3000000"));
    EXPECT_EQ(os.mode(kBattInfoFile), 0600u);
    EXPECT_FALSE(os.exists(kTemp));
    os.clearWrites();
    EXPECT_EQ(healthd_board_battery_update(&props), 1);
    EXPECT_TRUE(os.writes().empty());
    props.batteryTemperature = -15;
    EXPECT_EQ(healthd_board_battery_update(&props), 1);
    EXPECT_EQ(os.readFile(kBattInfoFile), battFile("80:12:3900:-15:3000000"));
    EXPECT_EQ(os.writes().size(), 1u);
    EXPECT_EQ(os.writes()[0].path, kTemp);
    EXPECT_TRUE(os.klogTexts().empty());
}

TEST_F(BatteryUpdate, NoBatteryOrAZeroReadingSavesNothing) {
    for (int which = 0; which < 3; ++which) {
        android::BatteryProperties p = props;
        if (which == 0)
            p.batteryPresent = false;
        if (which == 1)
            p.batteryLevel = 0;
        if (which == 2)
            p.batteryVoltage = 0;
        EXPECT_EQ(healthd_board_battery_update(&p), 1);
    }
    EXPECT_FALSE(os.exists(kBattInfoFile));
}

TEST_F(BatteryUpdate, TheOldFileKeepsItsModeAndAStaleTemporaryIsReplaced) {
    os.writeFile(kBattInfoFile, battFile("1:2:3:4:5"), 0640);
    os.writeFile(kTemp, "leftover", 0644);
    healthd_board_battery_update(&props);
    EXPECT_EQ(os.readFile(kBattInfoFile), battFile("80:12:3900:250:3000000"));
    EXPECT_EQ(os.mode(kBattInfoFile), 0640u);
    EXPECT_FALSE(os.exists(kTemp));
}

TEST_F(BatteryUpdate, AFailedStepKeepsTheOldFileWholeAndLogsOnce) {
    struct Case {
        Op op;
        const char* path;
        int err;
        std::string message;
    } cases[] = {
        {Op::Write, kTemp, 0, "<3>healthd_pirn: Error in writing to batt_info.txt, rc=99\n"},
        {Op::Write, kTemp, ENOSPC, "<3>healthd_pirn: Error in writing to batt_info.txt, rc=-1\n"},
        {Op::Fsync, kTemp, EIO, "<3>healthd_pirn: Error in writing to batt_info.txt, rc=-1\n"},
        {Op::Rename, kBattInfoFile, EIO,
         "<3>healthd_pirn: Error in writing to batt_info.txt, rc=-1\n"},
        {Op::Open, kTemp, EROFS, "<3>healthd_pirn: Error in opening batt_info.txt, fd=-1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        freshCase();
        os.writeFile(kBattInfoFile, battFile("1:2:3:4:5"));
        os.failNext(c.op, c.path, c.err, 2);
        healthd_board_battery_update(&props);
        EXPECT_EQ(os.readFile(kBattInfoFile), battFile("1:2:3:4:5"));
        EXPECT_FALSE(os.exists(kTemp));
        // Not remembered: the next update tries again, and its failure is not logged again.
        healthd_board_battery_update(&props);
        EXPECT_EQ(os.klogTexts(), std::vector<std::string>{c.message});
        healthd_board_battery_update(&props);
        EXPECT_EQ(os.readFile(kBattInfoFile), battFile("80:12:3900:250:3000000"));
    }
}

TEST_F(BatteryUpdate, AnythingButARegularFileIsRefused) {
    os.makeDirectory(kBattInfoFile);
    healthd_board_battery_update(&props);
    EXPECT_EQ(
        os.klogTexts(),
        (std::vector<std::string>{"<3>healthd_pirn: Error in opening batt_info.txt, fd=-1\n"}));
    EXPECT_FALSE(os.exists(kTemp));
}

TEST_F(BatteryUpdate, AnUnreadableResistanceIdCountsAsZeroAndIsLoggedOnce) {
    os.remove(kResistanceIdNode);
    healthd_board_battery_update(&props);
    props.batteryLevel = 81;
    healthd_board_battery_update(&props);
    EXPECT_EQ(os.readFile(kBattInfoFile), battFile("81:0:3900:250:3000000"));
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{
                  "<3>healthd_pirn: Couldn't open /sys/class/power_supply/bms/resistance_id\n"}));
    freshCase();
    os.writeFile(kResistanceIdNode, "");
    healthd_board_battery_update(&props);
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<3>healthd_pirn: reading batt_res_id failed, rc=0\n"}));
}

using ChargerInit = BoardTest;

TEST_F(ChargerInit, ChargingDisabledRestartsThePhone) {
    os.writeFile(kChargingEnabledNode, "0\n");
    os.writeFile(kSocReadyNode, "1");
    healthd_board_mode_charger_init();
    ASSERT_EQ(os.reboots().size(), 1u);
    EXPECT_FALSE(os.reboots()[0].restart2);
    EXPECT_EQ(os.reboots()[0].cmd, 0xdead0001u);
    EXPECT_EQ(os.reboots()[0].arg, "(null)");
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<4>charger: android charging is disabled\n",
                                        "<7>charger: Checking BMS SoC ready done 1!\n"}));
}

TEST_F(ChargerInit, ChargingEnabledWaitsForTheGauge) {
    os.writeFile(kChargingEnabledNode, "1\n");
    os.writeFile(kSocReadyNode, "0");
    healthd_board_mode_charger_init();
    EXPECT_TRUE(os.reboots().empty());
    EXPECT_EQ(os.sleeps(), 201);
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<4>charger: android charging is enabled\n",
                                        "<7>charger: Checking BMS SoC ready done 0!\n"}));
    freshCase();
    os.writeFile(kSocReadyNode, "-1\n");  // below zero is not ready either
    healthd_board_mode_charger_init();
    EXPECT_EQ(os.sleeps(), 201);
    EXPECT_TRUE(logged("<7>charger: Checking BMS SoC ready done -1!\n"));
    freshCase();
    os.failNext(Op::Read, kSocReadyNode, EIO);
    healthd_board_mode_charger_init();
    EXPECT_TRUE(logged("<3>charger: read soc-ready failed, ret=-1\n"));
}

TEST_F(ChargerInit, NoChargingNodeDoesNothing) {
    healthd_board_mode_charger_init();
    EXPECT_TRUE(os.klogTexts().empty());
    EXPECT_TRUE(os.reboots().empty());
}

using Backlight = BoardTest;

TEST_F(Backlight, WritesOnAndOffAndReportsFailures) {
    healthd_board_mode_charger_set_backlight(true);
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<4>charger: Backlight control not support\n"}));
    freshCase();
    os.writeFile(kBacklightNode, "");
    healthd_board_mode_charger_set_backlight(true);
    healthd_board_mode_charger_set_backlight(false);
    EXPECT_EQ(os.writesTo(kBacklightNode), (std::vector<std::string>{"100\n", "0\n"}));
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<7>charger: set backlight status to 1\n",
                                        "<7>charger: set backlight status to 0\n"}));
    freshCase();
    os.failNext(Op::Open, kBacklightNode, EACCES);
    healthd_board_mode_charger_set_backlight(true);
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{
                  "<3>charger: Could not write to backlight node : Permission denied\n"}));
}

class ChargerLeds : public BoardTest {
  protected:
    ChargerLeds() {
        for (const char* led : {kRed, kGreen, kBlue})
            os.writeFile(led, "");
        os.writeFile(kUsbTypeNode, "USB\n");
        os.writeFile(kRedBlinkNode, "");
        os.writeFile(kGreenBlinkNode, "");
    }
    void update(int level) {
        android::BatteryProperties p;
        p.batteryLevel = level;
        healthd_board_mode_charger_battery_update(&p);
    }
    static constexpr const char* kRed = "/sys/class/leds/red/brightness";
    static constexpr const char* kGreen = "/sys/class/leds/green/brightness";
    static constexpr const char* kBlue = "/sys/class/leds/blue/brightness";
};

TEST_F(ChargerLeds, TheLevelPicksTheColour) {
    struct Case {
        int level;
        int colour;
    } cases[] = {{-5, 1}, {0, 1}, {50, 1}, {98, 1}, {99, 1}, {100, 2}, {150, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(colourForLevel(c.level), c.colour) << c.level;
}

TEST_F(ChargerLeds, FirstUpdateStopsBlinkingThenEachChangeSwitchesLeds) {
    update(50);
    EXPECT_EQ(os.writes(), (std::vector<halos::fake::WriteRecord>{
                               {kGreenBlinkNode, "0\n"}, {kRedBlinkNode, "0\n"}, {kRed, "255\n"}}));
    EXPECT_EQ(boardState().blinkNodes, 3);
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<7>charger: soc = 50, set led color 0x1\n"}));
    os.clearRecords();
    update(99);  // still red: nothing to do
    EXPECT_TRUE(os.writes().empty());
    update(100);
    EXPECT_EQ(os.writes(),
              (std::vector<halos::fake::WriteRecord>{{kRed, "0\n"}, {kGreen, "255\n"}}));
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<7>charger: soc = 100, set led color 0x2\n"}));
}

TEST_F(ChargerLeds, MissingNodesAreSkippedOrReported) {
    os.remove(kUsbTypeNode);
    os.remove(kRed);
    update(10);
    EXPECT_TRUE(os.writes().empty());
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<3>charger: Could not open USB type node\n",
                                        "<7>charger: soc = 10, set led color 0x1\n"}));
    freshCase();
    os.writeFile(kUsbTypeNode, "USB\n");
    os.failNext(Op::Open, kGreenBlinkNode, EACCES);
    update(10);
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<3>charger: Fail to write: /sys/class/leds/green/blink\n",
                                        "<7>charger: soc = 10, set led color 0x1\n"}));
    EXPECT_EQ(boardState().blinkNodes, 1);
}

TEST_F(ChargerLeds, AFailedSwitchKeepsTheOldColourForTheNextTry) {
    update(50);
    freshCase();
    boardState().blinkProbed = true;
    boardState().ledColour = 1;
    os.failNext(Op::Open, kRed, EIO);
    os.failNext(Op::Open, kGreen, EIO);
    update(100);
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<3>charger: Error in setting old_color on tricolor_led\n",
                                        "<3>charger: Error in setting color on tricolor_led\n"}));
    EXPECT_EQ(boardState().ledColour, 1);
    update(100);
    EXPECT_EQ(boardState().ledColour, 2);
    EXPECT_EQ(os.writesTo(kGreen), std::vector<std::string>{"255\n"});
}

}  // namespace
}  // namespace healthd_board
