// Normal-mode hooks: restoring the battery parameters at start and saving them on updates.
#include <healthd/healthd.h>
#include <unistd.h>

#include <chrono>

#include "test_fixture.h"

namespace healthd_board {
namespace {

using halos::fake::Op;
using namespace std::chrono_literals;

using BoardInit = BoardTest;

TEST_F(BoardInit, RestoresTheFiveValuesAndNotifiesTheDriver) {
    os.writeFile(kBattInfoFile, battFile("80:12:3900:-25:3000"));
    os.writeFile(kSocReadyNode, "1");
    healthd_config config;
    healthd_board_init(&config);
    EXPECT_EQ(driverWrites(), (std::vector<std::string>{
                                  "id 1", "info 80", "id 2", "info 12", "id 3", "info 3900", "id 4",
                                  "info -25", "id 5", "info 3000", "id 0", "info 2147483646"}));
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{"<7>healthd_pirn: opened /persist/bms/batt_info.txt\n"}));
    EXPECT_EQ(os.klog()[0].level, 7);
    EXPECT_EQ(os.sleeps(), 0);
}

TEST(BattInfoParser, TakesUpToFiveWholeIntsAndStopsAtTheFirstBadOne) {
    struct Case {
        const char* text;
        int count;
        std::vector<int> values;
    } cases[] = {
        {"1:2:3:4:5:6", 5, {1, 2, 3, 4, 5}},
        {"1::2:3:4:5", 5, {1, 2, 3, 4, 5}},  // empty fields are skipped
        {"80:12:3900:-25:3000\n", 5, {80, 12, 3900, -25, 3000}},
        {"1:2", 2, {1, 2}},
        {"", 0, {}},
        {":::", 0, {}},
        {"1:x:3:4:5", 1, {1}},
        {"1:2z:3:4:5", 1, {1}},
        {"1: :3:4:5", 1, {1}},
        {"99999999999:2:3:4:5", 0, {}},
        {"1:2:3:4:-2147483649", 4, {1, 2, 3, 4}},
        {"-2147483648:2:3:4:2147483647", 5, {-2147483648, 2, 3, 4, 2147483647}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int values[kBattInfoValues] = {};
        ASSERT_EQ(parseBattInfo(c.text, values), c.count);
        EXPECT_EQ(std::vector<int>(values, values + c.count), c.values);
    }
}

TEST_F(BoardInit, TooFewValuesAreCountedPlusOneAndNothingIsWritten) {
    os.writeFile(kBattInfoFile, battFile("10:20"));
    os.writeFile(kSocReadyNode, "1");
    healthd_board_init(nullptr);
    EXPECT_TRUE(logged("<3>healthd_pirn: Read 3 batt_info parameters\n"));
    EXPECT_TRUE(logged("<3>healthd_pirn: Not notifying BMS\n"));
    EXPECT_TRUE(driverWrites().empty());
}

TEST_F(BoardInit, ABadTokenIsNeverWrittenAsZero) {
    os.writeFile(kBattInfoFile, battFile("10:abc:30:40:50"));
    os.writeFile(kSocReadyNode, "1");
    healthd_board_init(nullptr);
    EXPECT_TRUE(logged("<3>healthd_pirn: Read 2 batt_info parameters\n"));
    EXPECT_TRUE(driverWrites().empty());
}

TEST_F(BoardInit, AMissingFileIsCreatedAndTheDriverIsNotNotified) {
    os.makeDirectory("/persist/bms");
    os.writeFile(kSocReadyNode, "1");
    healthd_board_init(nullptr);
    EXPECT_EQ(os.klogTexts(), (std::vector<std::string>{
                                  "<4>healthd_pirn: Error in opening batt_info.txt, fd=-1\n",
                                  "<7>healthd_pirn: Created file /persist/bms/batt_info.txt\n",
                                  "<3>healthd_pirn: Not notifying BMS\n"}));
    EXPECT_TRUE(os.exists(kBattInfoFile));
    EXPECT_EQ(os.mode(kBattInfoFile), 0700u);
    EXPECT_EQ(os.readFile(kBattInfoFile), "");
    EXPECT_TRUE(driverWrites().empty());
}

TEST_F(BoardInit, ASymlinkInPlaceOfTheFileIsNeitherReadNorReplaced) {
    os.makeDirectory("/persist/bms");
    os.writeFile("/persist/elsewhere", battFile("1:2:3:4:5"));
    ASSERT_EQ(
        ::symlink(os.hostPath("/persist/elsewhere").c_str(), os.hostPath(kBattInfoFile).c_str()),
        0);
    os.writeFile(kSocReadyNode, "1");
    healthd_board_init(nullptr);
    EXPECT_TRUE(logged("<4>healthd_pirn: Error in opening batt_info.txt, fd=-1\n"));
    EXPECT_TRUE(logged("<3>healthd_pirn: Couldn't create file, fd=-1 errno=File exists\n"));
    EXPECT_TRUE(driverWrites().empty());
    EXPECT_EQ(os.readFile("/persist/elsewhere"), battFile("1:2:3:4:5"));
}

TEST_F(BoardInit, AFailedReadRestoresNothing) {
    os.writeFile(kBattInfoFile, battFile("1:2:3:4:5"));
    os.writeFile(kSocReadyNode, "1");
    os.failNext(Op::Read, kBattInfoFile, EIO);
    healthd_board_init(nullptr);
    EXPECT_TRUE(logged("<3>healthd_pirn: Not notifying BMS\n"));
    bool readError = false;
    for (const auto& t : os.klogTexts())
        readError |= t.rfind("<3>healthd_pirn: Error in reading fd ", 0) == 0 &&
                     t.find(", rc=-1\n") != std::string::npos;
    EXPECT_TRUE(readError);
    EXPECT_TRUE(driverWrites().empty());
}

TEST_F(BoardInit, TheFirstFailedDriverWriteStopsTheRestore) {
    struct Case {
        const char* node;
        int skip;  // writes to that node that succeed first
        std::string message;
        size_t writesBefore;
    } cases[] = {
        {kBattInfoIdNode, 0, "<3>healthd_pirn: Error in writing batt_info_id 1, rc=-1\n", 0},
        {kBattInfoIdNode, 3, "<3>healthd_pirn: Error in writing batt_info_id 4, rc=-1\n", 6},
        {kBattInfoNode, 2, "<3>healthd_pirn: Error in writing batt_info 30, rc=-1\n", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        freshCase();
        os.writeFile(kBattInfoFile, battFile("10:20:30:40:50"));
        os.writeFile(kSocReadyNode, "1");
        os.failLater(Op::Open, c.node, c.skip, EACCES);
        healthd_board_init(nullptr);
        EXPECT_TRUE(logged(c.message)) << ::testing::PrintToString(os.klogTexts());
        EXPECT_TRUE(logged("<3>healthd_pirn: Not notifying BMS\n"));
        EXPECT_EQ(driverWrites().size(), c.writesBefore);
    }
}

TEST_F(BoardInit, AFailedNotificationIsReported) {
    struct Case {
        const char* node;
        std::string message;
        size_t writes;
    } cases[] = {
        {kBattInfoIdNode, "<3>healthd_pirn: Error in writing batt_info_id, rc=-1\n", 10},
        {kBattInfoNode, "<3>healthd_pirn: Error in writing batt_info, rc=-1\n", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        freshCase();
        os.writeFile(kBattInfoFile, battFile("10:20:30:40:50"));
        os.writeFile(kSocReadyNode, "1");
        os.failLater(Op::Open, c.node, 5, EACCES);  // the restore's five writes go through
        healthd_board_init(nullptr);
        EXPECT_EQ(os.klogTexts(),
                  (std::vector<std::string>{"<7>healthd_pirn: opened /persist/bms/batt_info.txt\n",
                                            c.message}));
        EXPECT_EQ(driverWrites().size(), c.writes);
    }
}

TEST_F(BoardInit, TheReadyPollGivesUpAfterAbout40Seconds) {
    os.writeFile(kBattInfoFile, battFile("1:2:3:4:5"));
    os.writeFile(kSocReadyNode, "0");
    healthd_board_init(nullptr);
    EXPECT_EQ(os.sleeps(), 201);  // 202 reads
    EXPECT_EQ(os.slept(), 40200ms);
    EXPECT_TRUE(logged("<3>healthd_pirn: Not notifying BMS\n"));
    EXPECT_EQ(driverWrites().size(), 10u);  // restored, but no notification
}

TEST_F(BoardInit, ReadinessOfZeroOrLessOrUnreadableIsNotReady) {
    struct Case {
        const char* ready;
        bool failRead;
        bool notified;
        const char* message;
    } cases[] = {
        {"1", false, true, nullptr},
        {"7", false, true, nullptr},
        {"-", false, false, nullptr},
        {"x", false, false, nullptr},
        {"", false, false, "<3>healthd_pirn: read soc-ready failed, rc=0\n"},
        {"1", true, false, "<3>healthd_pirn: read soc-ready failed, rc=-1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ready);
        freshCase();
        os.writeFile(kBattInfoFile, battFile("1:2:3:4:5"));
        os.writeFile(kSocReadyNode, c.ready);
        if (c.failRead)
            os.failNext(Op::Read, kSocReadyNode, EIO);
        healthd_board_init(nullptr);
        EXPECT_EQ(driverWrites().size(), c.notified ? 12u : 10u);
        EXPECT_EQ(logged("<3>healthd_pirn: Not notifying BMS\n"), !c.notified);
        if (c.message) {
            EXPECT_TRUE(logged(c.message));
        }
    }
}

TEST_F(BoardInit, WithoutTheReadyNodeNothingIsNotified) {
    os.writeFile(kBattInfoFile, battFile("1:2:3:4:5"));
    healthd_board_init(nullptr);
    EXPECT_TRUE(
        logged("<3>healthd_pirn: Couldn't open /sys/class/power_supply/bms/soc_reporting_ready\n"));
    EXPECT_EQ(driverWrites().size(), 10u);
}

}  // namespace
}  // namespace healthd_board
