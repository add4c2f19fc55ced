// The power-off alarm: in charger mode, restart the phone when the RTC alarm comes due.
#include <fcntl.h>
#include <linux/rtc.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <halos/Os.h>

#include "board.h"
#include "nodes.h"

namespace healthd_board {

namespace {

constexpr unsigned long kRtcAlmRead = 0x80247008;  // RTC_ALM_READ
constexpr unsigned long kRtcRdTime = 0x80247009;   // RTC_RD_TIME
static_assert(sizeof(struct rtc_time) == 0x24);
// An alarm this many seconds behind the clock (counting time since boot) was missed.
constexpr long kAlarmMissedSeconds = 50;

using Handler = void (*)();

}  // namespace

void power_off_alarm_init() {
    char mode[92] = {};
    halos::propertyGet("ro.bootmode", mode, "");
    if (strcmp(mode, "charger") != 0)
        return;
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&thread, &attr, alarm_thread, nullptr) != 0)
        klogf(3, "<3>charger: Create alarm thread failed\n");
    pthread_attr_destroy(&attr);
}

int alarm_get_time(int type, long* seconds) {
    int fd = halos::open(kRtcNode, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        klogf(3, "<3>charger: Can't open rtc devfs node\n");
        return -1;
    }
    struct rtc_time rtc {};
    int rc;
    switch (type) {
        case ALARM_TIME:
            rc = halos::ioctl(fd, kRtcAlmRead, &rtc);
            break;
        case RTC_TIME:
            rc = halos::ioctl(fd, kRtcRdTime, &rtc);
            break;
        default:
            klogf(3, "<3>charger: Invalid time type\n");
            halos::close(fd);
            return -1;
    }
    halos::close(fd);
    if (rc < 0) {
        klogf(3, "<3>charger: Unable to get time\n");
        return -1;
    }
    // The RTC keeps UTC.
    struct tm tm {};
    tm.tm_sec = rtc.tm_sec;
    tm.tm_min = rtc.tm_min;
    tm.tm_hour = rtc.tm_hour;
    tm.tm_mday = rtc.tm_mday;
    tm.tm_mon = rtc.tm_mon;
    tm.tm_year = rtc.tm_year;
    time_t t = timegm(&tm);
    if (t < 0) {
        klogf(3, "<3>charger: Invalid seconds = %ld\n", static_cast<long>(t));
        return -1;
    }
    *seconds = static_cast<long>(t);
    return 0;
}

void alarm_reboot() {
    klogf(6, "<6>charger: alarm time is up, reboot the phone!\n");
    halos::rebootRestart2("rtc");
}

namespace {

// Waits on a timer armed at the alarm; runs the handler of the event it delivers.
void waitForAlarm(long alarmSeconds) {
    int epfd = halos::epollCreate();
    if (epfd < 0) {
        klogf(3, "<3>charger: epoll_create failed\n");
        return;
    }
    int tfd = halos::timerfdCreate(CLOCK_REALTIME_ALARM, 0);
    if (tfd < 0) {
        klogf(3, "<3>charger: timerfd_create failed\n");
        halos::close(epfd);
        return;
    }
    struct epoll_event event {};
    event.events = EPOLLIN | EPOLLWAKEUP;
    event.data.ptr = reinterpret_cast<void*>(&alarm_reboot);
    struct itimerspec at {};
    at.it_value.tv_sec = alarmSeconds;
    if (halos::epollCtl(epfd, EPOLL_CTL_ADD, tfd, &event) < 0) {
        klogf(3, "<3>charger: epoll_ctl(EPOLL_CTL_ADD) failed \n");
    } else if (int rc = halos::timerfdSettime(tfd, TFD_TIMER_ABSTIME, &at); rc < 0) {
        klogf(3, "<3>charger: timerfd_settime failed %d\n", errno);
    } else {
        struct epoll_event got {};
        int n;
        do {
            n = halos::epollWait(epfd, &got, 1, -1);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            klogf(3, "<3>charger: Unable to wait on alarm\n");
        else if (n > 0 && got.data.ptr != nullptr)
            reinterpret_cast<Handler>(got.data.ptr)();
    }
    halos::close(tfd);
    halos::close(epfd);
}

}  // namespace

void* alarm_thread(void*) {
    long alarmSeconds = 0;
    long rtcSeconds = 0;
    if (alarm_get_time(ALARM_TIME, &alarmSeconds) == 0 && alarmSeconds != 0 &&
        alarm_get_time(RTC_TIME, &rtcSeconds) == 0 && rtcSeconds != 0) {
        klogf(6, "<6>charger: alarm time in rtc is %ld, rtc time is %ld\n", alarmSeconds,
              rtcSeconds);
        if (rtcSeconds >= alarmSeconds) {
            struct timespec sinceBoot {};
            halos::clockGettime(CLOCK_BOOTTIME, &sinceBoot);
            if (alarmSeconds + kAlarmMissedSeconds <
                rtcSeconds + static_cast<long>(sinceBoot.tv_sec))
                klogf(3, "<3>charger: alarm is missed\n");
            else
                alarm_reboot();
        } else {
            waitForAlarm(alarmSeconds);
        }
    }
    klogf(3, "<3>charger: Exit from alarm thread\n");
    return nullptr;
}

}  // namespace healthd_board
