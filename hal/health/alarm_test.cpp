// The power-off alarm: reading the RTC, deciding, waiting on virtual time and restarting.
#include <healthd/healthd.h>
#include <linux/rtc.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "test_fixture.h"

namespace healthd_board {
namespace {

using halos::fake::Op;
using namespace std::chrono_literals;

constexpr time_t kAlarm = 1800000000;  // 2027-01-15 08:00:00 UTC

class Alarm : public BoardTest {
  protected:
    // The RTC answers with these times (seconds since the epoch, UTC).
    void rtcAt(time_t alarm, time_t now) {
        os.setIoctl(kRtcNode, [=, this](unsigned long request, void* arg) {
            time_t t;
            if (request == 0x80247008)
                t = alarm;
            else if (request == 0x80247009)
                t = now;
            else
                return -EINVAL;
            ++rtcReads;
            struct tm tm {};
            gmtime_r(&t, &tm);
            auto* rtc = static_cast<struct rtc_time*>(arg);
            *rtc = {};
            rtc->tm_sec = tm.tm_sec;
            rtc->tm_min = tm.tm_min;
            rtc->tm_hour = tm.tm_hour;
            rtc->tm_mday = tm.tm_mday;
            rtc->tm_mon = tm.tm_mon;
            rtc->tm_year = tm.tm_year;
            rtc->tm_isdst = 1;  // must not shift a UTC time
            return 0;
        });
    }
    std::atomic<int> rtcReads{0};
};

TEST_F(Alarm, ReadsTheAlarmAndTheClockAsUtcSeconds) {
    setenv("TZ", "America/New_York", 1);
    tzset();
    rtcAt(kAlarm, kAlarm - 3600);
    long seconds = 0;
    EXPECT_EQ(alarm_get_time(ALARM_TIME, &seconds), 0);
    EXPECT_EQ(seconds, kAlarm);
    EXPECT_EQ(alarm_get_time(RTC_TIME, &seconds), 0);
    EXPECT_EQ(seconds, kAlarm - 3600);
    EXPECT_EQ(alarm_get_time(2, &seconds), -1);
    EXPECT_TRUE(logged("<3>charger: Invalid time type\n"));
    unsetenv("TZ");
    tzset();
}

TEST_F(Alarm, ReadFailuresAreReported) {
    long seconds = 0;
    EXPECT_EQ(alarm_get_time(ALARM_TIME, &seconds), -1);
    EXPECT_TRUE(logged("<3>charger: Can't open rtc devfs node\n"));
    rtcAt(kAlarm, kAlarm);
    os.failNext(Op::Ioctl, kRtcNode, EINVAL);
    EXPECT_EQ(alarm_get_time(RTC_TIME, &seconds), -1);
    EXPECT_TRUE(logged("<3>charger: Unable to get time\n"));
    rtcAt(-86400, kAlarm);  // 1969: before the epoch
    EXPECT_EQ(alarm_get_time(ALARM_TIME, &seconds), -1);
    EXPECT_TRUE(logged("<3>charger: Invalid seconds = -86400\n"));
}

TEST_F(Alarm, AnAlarmDueLaterIsWaitedForOnVirtualTime) {
    rtcAt(kAlarm, kAlarm - 600);
    os.setRealtime(kAlarm - 600);
    std::thread thread([] { alarm_thread(nullptr); });
    ASSERT_TRUE(os.waitUntilBlocked(10s));
    os.interruptWait();  // a signal does not end the wait
    os.advance(599s);
    ASSERT_TRUE(os.waitUntilBlocked(10s));
    EXPECT_TRUE(os.reboots().empty());
    os.advance(1s);
    thread.join();
    ASSERT_EQ(os.reboots().size(), 1u);
    EXPECT_TRUE(os.reboots()[0].restart2);
    EXPECT_EQ(os.reboots()[0].arg, "rtc");
    EXPECT_EQ(os.klogTexts(),
              (std::vector<std::string>{
                  "<6>charger: alarm time in rtc is 1800000000, rtc time is 1799999400\n",
                  "<6>charger: alarm time is up, reboot the phone!\n",
                  "<3>charger: Exit from alarm thread\n"}));
}

TEST_F(Alarm, AFailedWaitIsReportedAndEndsTheThread) {
    struct Case {
        Op op;
        int err;
        std::string message;
    } cases[] = {
        {Op::EpollCreate, EMFILE, "<3>charger: epoll_create failed\n"},
        {Op::TimerfdCreate, ENODEV, "<3>charger: timerfd_create failed\n"},
        {Op::EpollCtl, ENOMEM, "<3>charger: epoll_ctl(EPOLL_CTL_ADD) failed \n"},
        {Op::TimerfdSettime, EINVAL, "<3>charger: timerfd_settime failed 22\n"},
        {Op::EpollWait, EBADF, "<3>charger: Unable to wait on alarm\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        freshCase();
        rtcAt(kAlarm, kAlarm - 600);
        os.setRealtime(kAlarm - 600);
        os.failNext(c.op, "", c.err);
        alarm_thread(nullptr);
        EXPECT_EQ(os.klogTexts(),
                  (std::vector<std::string>{
                      "<6>charger: alarm time in rtc is 1800000000, rtc time is 1799999400\n",
                      c.message, "<3>charger: Exit from alarm thread\n"}));
        EXPECT_TRUE(os.reboots().empty());
        EXPECT_EQ(os.openDescriptors(), 0u);
    }
}

TEST_F(Alarm, AnAlarmAlreadyDueRestartsAtOnceUnlessMissed) {
    struct Case {
        time_t late;        // clock minus alarm
        int64_t sinceBoot;  // seconds
        bool reboot;
    } cases[] = {
        {0, 0, true}, {10, 40, true}, {10, 41, false}, {51, 0, false}, {50, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.late << " late, " << c.sinceBoot << " s since boot");
        freshCase();
        rtcAt(kAlarm, kAlarm + c.late);
        os.setBoottime(c.sinceBoot);
        alarm_thread(nullptr);
        EXPECT_EQ(os.reboots().size(), c.reboot ? 1u : 0u);
        EXPECT_EQ(logged("<3>charger: alarm is missed\n"), !c.reboot);
        EXPECT_TRUE(logged("<3>charger: Exit from alarm thread\n"));
    }
}

TEST_F(Alarm, NoAlarmOrNoClockEndsTheThread) {
    rtcAt(0, kAlarm);
    alarm_thread(nullptr);
    EXPECT_EQ(os.klogTexts(), (std::vector<std::string>{"<3>charger: Exit from alarm thread\n"}));
    freshCase();
    rtcAt(kAlarm, 0);
    alarm_thread(nullptr);
    EXPECT_EQ(os.klogTexts(), (std::vector<std::string>{"<3>charger: Exit from alarm thread\n"}));
    EXPECT_TRUE(os.reboots().empty());
}

TEST_F(Alarm, OnlyChargerBootModeStartsTheThread) {
    rtcAt(kAlarm, kAlarm + 1000);  // missed: the thread ends by itself
    os.setProperty("ro.bootmode", "normal");
    power_off_alarm_init();
    EXPECT_EQ(rtcReads, 0);
    os.setProperty("ro.bootmode", "charger");
    os.writeFile(kSocReadyNode, "1");
    healthd_board_init(nullptr);
    ASSERT_TRUE(os.waitForKlog("<3>charger: Exit from alarm thread\n", 10s));
    EXPECT_EQ(rtcReads, 2);
    EXPECT_TRUE(logged("<3>charger: alarm is missed\n"));
}

}  // namespace
}  // namespace healthd_board
