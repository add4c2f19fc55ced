// Sysfs nodes, the kernel log and the state the board hooks keep for the process.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace healthd_board {

// The nodes and files the hooks use.
inline constexpr const char* kBattInfoFile = "/persist/bms/batt_info.txt";
inline constexpr const char* kSocReadyNode = "/sys/class/power_supply/bms/soc_reporting_ready";
inline constexpr const char* kBattInfoIdNode = "/sys/class/power_supply/bms/battery_info_id";
inline constexpr const char* kBattInfoNode = "/sys/class/power_supply/bms/battery_info";
inline constexpr const char* kResistanceIdNode = "/sys/class/power_supply/bms/resistance_id";
inline constexpr const char* kChargingEnabledNode =
    "/sys/class/power_supply/battery/charging_enabled";
inline constexpr const char* kUsbTypeNode = "/sys/class/power_supply/usb/type";
inline constexpr const char* kBacklightNode = "/sys/class/leds/lcd-backlight/brightness";
inline constexpr const char* kRedBlinkNode = "/sys/class/leds/red/blink";
inline constexpr const char* kGreenBlinkNode = "/sys/class/leds/green/blink";
inline constexpr const char* kRtcNode = "/dev/rtc0";

// One kernel-log line; the format carries its "<level>tag: " prefix.
void klogf(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Opens the node write-only, writes "%d\n" and closes it: -1 when the open fails or the write
// writes nothing, else 0.
int write_file_int(const char* path, int value);

// Reads at most size bytes of the open node into buf (size + 1 bytes), NUL-terminated: the
// count read, or the read's negative result (buf then holds "").
ssize_t readText(int fd, char* buf, size_t size);

// The decimal number at the start of text ("%d"); false when there is none.
bool parseInt(const char* text, int* value);

// Polls the open soc-ready node until it reads above 0 or the 202nd read, sleeping 200 ms
// between reads, reading readSize bytes each time. A failed read ends the poll; onReadFailure
// is told its result. Gives the last value read (0 when none).
int pollSocReady(int fd, size_t readSize, void (*onReadFailure)(ssize_t rc));

}  // namespace healthd_board
