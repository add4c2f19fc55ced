// The fake back end keeps every call inside its own folder, and without it nothing works at all.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <halos/FakeOs.h>
#include <halos/Os.h>

namespace {

using halos::fake::FakeOs;
using halos::fake::Op;
using halos::fake::WriteRecord;
using namespace std::chrono_literals;

TEST(FakeOsAbsent, EveryCallFailsWithoutTouchingTheMachine) {
    errno = 0;
    EXPECT_EQ(halos::open("/sys/class/leds/red/brightness", O_WRONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(halos::open("/dev/rtc0", O_RDONLY), -1);
    EXPECT_EQ(halos::access("/persist", F_OK), -1);
    EXPECT_EQ(halos::unlink("/persist/bms/batt_info.txt"), -1);
    // A descriptor the layer did not open is not used, not even stdin.
    EXPECT_EQ(halos::read(0, nullptr, 0), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(halos::ioctl(0, 0x80247009, nullptr), -1);
    EXPECT_EQ(halos::rebootRestart2("rtc"), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(halos::androidReboot(0xdead0001, 0, nullptr), -1);
}

TEST(FakeOsPaths, StayInsideTheRootFolder) {
    FakeOs os;
    os.writeFile("/persist/bms/batt_info.txt", "1:2:3:4:5");
    int fd = halos::open("/persist/bms/batt_info.txt", O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[16] = {};
    EXPECT_EQ(halos::read(fd, buf, sizeof(buf) - 1), 9);
    EXPECT_STREQ(buf, "1:2:3:4:5");
    EXPECT_EQ(halos::close(fd), 0);
    EXPECT_EQ(halos::close(fd), -1);

    struct Case {
        const char* path;
        int err;
    } cases[] = {
        {"/persist/../../../etc/passwd", EACCES},
        {"/..", EACCES},
        {"etc/passwd", ENOENT},
        {"", ENOENT},
        {"/dev/rtc0", ENOENT},  // no node until a test makes one
        {"/sys/class/power_supply/bms/resistance_id", ENOENT},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(halos::open(c.path, O_RDONLY), -1) << c.path;
        EXPECT_EQ(errno, c.err) << c.path;
    }
    EXPECT_EQ(os.hostPath("/dev/rtc0"), os.root() + "/dev/rtc0");
}

TEST(FakeOsJournal, RecordsEveryWriteWithItsLogicalPath) {
    FakeOs os;
    os.writeFile("/sys/class/leds/red/brightness", "");
    int fd = halos::open("/sys/class/leds/red/brightness", O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(halos::write(fd, "255\n", 4), 4);
    os.failNext(Op::Write, "/sys/class/leds/red/brightness", 0, 1, 2);
    EXPECT_EQ(halos::write(fd, "0\n", 2), 0);  // short by two: nothing taken
    EXPECT_EQ(halos::write(fd, "0\n", 2), 2);
    os.failNext(Op::Write, "/sys/class/leds/red/brightness", EIO);
    EXPECT_EQ(halos::write(fd, "1\n", 2), -1);
    EXPECT_EQ(errno, EIO);
    halos::close(fd);
    EXPECT_EQ(os.writes(), (std::vector<WriteRecord>{{"/sys/class/leds/red/brightness", "255\n"},
                                                     {"/sys/class/leds/red/brightness", "0\n"}}));
}

TEST(FakeOsDevices, IoctlsGoToTheTestsHandler) {
    FakeOs os;
    unsigned long seen = 0;
    os.setIoctl("/dev/nq-nci", [&](unsigned long request, void* arg) {
        seen = request;
        return arg == nullptr ? -EINVAL : 1;
    });
    int fd = halos::open("/dev/nq-nci", O_RDWR);
    ASSERT_GE(fd, 0);
    int value = 0;
    EXPECT_EQ(halos::ioctl(fd, 0x8004e903, &value), 1);
    EXPECT_EQ(seen, 0x8004e903u);
    EXPECT_EQ(halos::ioctl(fd, 0x4004e902, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    os.failNext(Op::Ioctl, "/dev/nq-nci", ENODEV);
    EXPECT_EQ(halos::ioctl(fd, 0x8004e903, &value), -1);
    EXPECT_EQ(errno, ENODEV);
    halos::close(fd);
    // A file without a handler is no device.
    os.writeFile("/dev/other", "");
    fd = halos::open("/dev/other", O_RDONLY);
    EXPECT_EQ(halos::ioctl(fd, 1, &value), -1);
    EXPECT_EQ(errno, ENOTTY);
    halos::close(fd);
}

TEST(FakeOsClock, SleepsAndTimersRunOnVirtualTime) {
    FakeOs os;
    os.setRealtime(1000);
    os.setBoottime(5);
    halos::sleepMs(1500);
    timespec ts{};
    halos::clockGettime(CLOCK_BOOTTIME, &ts);
    EXPECT_EQ(ts.tv_sec, 6);
    EXPECT_EQ(ts.tv_nsec, 500000000);
    halos::clockGettime(CLOCK_REALTIME_ALARM, &ts);
    EXPECT_EQ(ts.tv_sec, 1001);
    EXPECT_EQ(os.sleeps(), 1);

    int ep = halos::epollCreate();
    int tfd = halos::timerfdCreate(CLOCK_REALTIME_ALARM, 0);
    ASSERT_GE(ep, 0);
    ASSERT_GE(tfd, 0);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 77;
    ASSERT_EQ(halos::epollCtl(ep, EPOLL_CTL_ADD, tfd, &ev), 0);
    itimerspec at{};
    at.it_value.tv_sec = 1100;
    ASSERT_EQ(halos::timerfdSettime(tfd, TFD_TIMER_ABSTIME, &at), 0);
    epoll_event got{};
    EXPECT_EQ(halos::epollWait(ep, &got, 1, 0), 0);  // not yet due

    int result = 0;
    int err = 0;
    std::thread waiter([&] {
        result = halos::epollWait(ep, &got, 1, -1);
        err = errno;
    });
    ASSERT_TRUE(os.waitUntilBlocked(10s));
    os.interruptWait();
    waiter.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err, EINTR);

    std::thread waiter2([&] { result = halos::epollWait(ep, &got, 1, -1); });
    ASSERT_TRUE(os.waitUntilBlocked(10s));
    os.advance(99s);
    os.advance(1s);
    waiter2.join();
    EXPECT_EQ(result, 1);
    uint64_t data = got.data.u64;  // the event is packed
    EXPECT_EQ(data, 77u);
    EXPECT_EQ(halos::epollWait(ep, &got, 1, 0), 0);  // one shot
    halos::close(tfd);
    halos::close(ep);
}

TEST(FakeOsPlatform, PropertiesKlogAndRebootsAreRecorded) {
    FakeOs os;
    char value[92];
    EXPECT_EQ(halos::propertyGet("ro.bootmode", value, "normal"), 6);
    EXPECT_STREQ(value, "normal");
    os.setProperty("ro.bootmode", "charger");
    halos::propertyGet("ro.bootmode", value, "");
    EXPECT_STREQ(value, "charger");
    halos::klog(3, "<3>x: y\n");
    EXPECT_TRUE(os.waitForKlog("<3>x: y\n", 0ms));
    EXPECT_EQ(halos::rebootRestart2("rtc"), 0);
    ASSERT_EQ(os.reboots().size(), 1u);
    EXPECT_TRUE(os.reboots()[0].restart2);
    EXPECT_EQ(os.reboots()[0].arg, "rtc");
}

}  // namespace
