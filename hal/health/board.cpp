// The hooks of the health service in normal mode: restore the battery parameters to the battery
// driver at start, save them when they change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <halos/Os.h>
#include <healthd/healthd.h>

#include "board.h"
#include "nodes.h"

namespace healthd_board {

namespace {

constexpr mode_t kCreatedFileMode = 0700;
constexpr int kResistanceIdDivisor = 1000;
constexpr int kBmsNotifyId = 0;
constexpr int kBmsNotifyValue = 0x7ffffffe;

// Reads the battery file: true with all five values, else false (logged).
bool readBattInfo(int values[kBattInfoValues]) {
    int fd = halos::open(kBattInfoFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st {};
        if (halos::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            halos::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        klogf(4, "<4>healthd_pirn: Error in opening batt_info.txt, fd=%d\n", fd);
        fd = halos::open(kBattInfoFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         kCreatedFileMode);
        if (fd < 0) {
            klogf(3, "<3>healthd_pirn: Couldn't create file, fd=%d errno=%s\n", fd,
                  strerror(errno));
        } else {
            klogf(7, "<7>healthd_pirn: Created file %s\n", kBattInfoFile);
            halos::close(fd);
        }
        return false;
    }
    klogf(7, "<7>healthd_pirn: opened %s\n", kBattInfoFile);
    char text[kBattInfoFileSize] = {};
    ssize_t rc = readText(fd, text, sizeof(text) - 1);
    halos::close(fd);
    if (rc < 0) {
        klogf(3, "<3>healthd_pirn: Error in reading fd %d, rc=%d\n", fd, static_cast<int>(rc));
        return false;
    }
    int count = parseBattInfo(text, values);
    if (count < kBattInfoValues) {
        klogf(3, "<3>healthd_pirn: Read %d batt_info parameters\n", count + 1);
        return false;
    }
    return true;
}

// Hands the five values to the battery driver, each under its index 1 to 5.
bool restoreBattInfo(const int values[kBattInfoValues]) {
    for (int k = 1; k <= kBattInfoValues; ++k) {
        if (write_file_int(kBattInfoIdNode, k) < 0) {
            klogf(3, "<3>healthd_pirn: Error in writing batt_info_id %d, rc=%d\n", k, -1);
            return false;
        }
        if (write_file_int(kBattInfoNode, values[k - 1]) < 0) {
            klogf(3, "<3>healthd_pirn: Error in writing batt_info %d, rc=%d\n", values[k - 1], -1);
            return false;
        }
    }
    return true;
}

void socReadFailed(ssize_t rc) {
    klogf(3, "<3>healthd_pirn: read soc-ready failed, rc=%d\n", static_cast<int>(rc));
}

// The battery-update hook logs one error per process, whichever comes first.
template <typename... Args>
void logOnce(const char* fmt, Args... args) {
    BoardState& s = boardState();
    if (s.errorLogged)
        return;
    s.errorLogged = true;
    klogf(3, fmt, args...);
}

// resistance_id / 1000, or 0 when the node cannot be read.
int readResistanceId() {
    int fd = halos::open(kResistanceIdNode, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        logOnce("<3>healthd_pirn: Couldn't open %s\n", kResistanceIdNode);
        return 0;
    }
    char text[7];
    ssize_t rc = readText(fd, text, 6);
    halos::close(fd);
    int value = 0;
    if (rc < 1 || !parseInt(text, &value)) {
        logOnce("<3>healthd_pirn: reading batt_res_id failed, rc=%d\n", static_cast<int>(rc));
        return 0;
    }
    return value / kResistanceIdDivisor;
}

}  // namespace

BoardState& boardState() {
    static BoardState state;
    return state;
}

void resetBoardState() {
    boardState() = BoardState();
}

}  // namespace healthd_board

using namespace healthd_board;

HEALTHD_BOARD_HOOK void healthd_board_init(struct healthd_config*) {
    power_off_alarm_init();

    int values[kBattInfoValues] = {};
    bool restored = readBattInfo(values) && restoreBattInfo(values);

    int fd = halos::open(kSocReadyNode, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        klogf(3, "<3>healthd_pirn: Couldn't open %s\n", kSocReadyNode);
        return;
    }
    int ready = pollSocReady(fd, 1, socReadFailed);
    halos::close(fd);

    if (!restored || ready <= 0) {
        klogf(3, "<3>healthd_pirn: Not notifying BMS\n");
        return;
    }
    if (write_file_int(kBattInfoIdNode, kBmsNotifyId) < 0) {
        klogf(3, "<3>healthd_pirn: Error in writing batt_info_id, rc=%d\n", -1);
        return;
    }
    if (write_file_int(kBattInfoNode, kBmsNotifyValue) < 0)
        klogf(3, "<3>healthd_pirn: Error in writing batt_info, rc=%d\n", -1);
}

HEALTHD_BOARD_HOOK int healthd_board_battery_update(struct android::BatteryProperties* props) {
    if (!props->batteryPresent || props->batteryLevel == 0 || props->batteryVoltage == 0)
        return 1;
    BattInfo now;
    now.level = props->batteryLevel;
    now.resistanceId = readResistanceId();
    now.voltage = props->batteryVoltage;
    now.temperature = props->batteryTemperature;
    now.fullCharge = props->batteryFullCharge;
    BoardState& s = boardState();
    if (now == s.remembered)
        return 1;
    SaveResult r = saveBattInfo(now);
    switch (r.error) {
        case SaveResult::Error::None:
            s.remembered = now;
            break;
        case SaveResult::Error::Open:
            logOnce("<3>healthd_pirn: Error in opening batt_info.txt, fd=%d\n", r.code);
            break;
        case SaveResult::Error::Print:
            logOnce("<3>healthd_pirn: Error in printing to buff, len=%d\n", r.code);
            break;
        case SaveResult::Error::Write:
            logOnce("<3>healthd_pirn: Error in writing to batt_info.txt, rc=%d\n", r.code);
            break;
    }
    return 1;
}
