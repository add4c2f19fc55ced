// The hooks of charger mode: the charging-disabled restart, the backlight and the charge LEDs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include <cutils/android_reboot.h>
#include <halos/Os.h>
#include <healthd/healthd.h>

#include "board.h"
#include "nodes.h"

namespace healthd_board {

namespace {

struct Led {
    const char* path;
    int colour;
};
constexpr Led kLeds[] = {
    {"/sys/class/leds/red/brightness", 1},
    {"/sys/class/leds/green/brightness", 2},
    {"/sys/class/leds/blue/brightness", 4},
};

struct SocColour {
    int threshold;  // per cent, ascending
    int colour;
};
constexpr SocColour kSocColours[] = {{0, 1}, {99, 1}, {100, 2}};

constexpr int kLedOn = 255;
constexpr int kBacklightOn = 100;
constexpr int kBlinkRed = 1;
constexpr int kBlinkGreen = 2;

void socReadFailed(ssize_t rc) {
    klogf(3, "<3>charger: read soc-ready failed, ret=%d\n", static_cast<int>(rc));
}

// Turns the blinking of the red and green LEDs off once, and notes which blink nodes work.
void probeBlinkNodes(BoardState& s) {
    s.blinkProbed = true;
    int fd = halos::open(kUsbTypeNode, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        klogf(3, "<3>charger: Could not open USB type node\n");
        return;
    }
    halos::close(fd);
    if (write_file_int(kGreenBlinkNode, 0) < 0)
        klogf(3, "<3>charger: Fail to write: %s\n", kGreenBlinkNode);
    else
        s.blinkNodes |= kBlinkGreen;
    if (write_file_int(kRedBlinkNode, 0) < 0)
        klogf(3, "<3>charger: Fail to write: %s\n", kRedBlinkNode);
    else
        s.blinkNodes |= kBlinkRed;
}

}  // namespace

int set_tricolor_led(int on, int colour) {
    int result = 0;
    for (const Led& led : kLeds) {
        if ((colour & led.colour) == 0 || halos::access(led.path, R_OK | W_OK) != 0)
            continue;
        int rc = write_file_int(led.path, on ? kLedOn : 0);
        if (rc < 0 && result == 0)
            result = rc;
    }
    return result;
}

int colourForLevel(int level) {
    // A level below every threshold (a negative reading) shows as the lowest one.
    int colour = kSocColours[0].colour;
    for (const SocColour& entry : kSocColours) {
        if (entry.threshold <= level)
            colour = entry.colour;
    }
    return colour;
}

}  // namespace healthd_board

using namespace healthd_board;

HEALTHD_BOARD_HOOK void healthd_board_mode_charger_init() {
    int fd = halos::open(kChargingEnabledNode, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[8];
    ssize_t rc = readText(fd, text, 7);
    halos::close(fd);
    int enabled = 0;
    if (rc < 1 || !parseInt(text, &enabled))
        return;  // no answer is no reason to restart the phone
    klogf(4, "<4>charger: android charging is %s\n", enabled ? "enabled" : "disabled");
    if (enabled == 0)
        halos::androidReboot(ANDROID_RB_RESTART, 0, nullptr);

    fd = halos::open(kSocReadyNode, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        klogf(3, "<3>charger: Couldn't open %s\n", kSocReadyNode);
        return;
    }
    int ready = pollSocReady(fd, 7, socReadFailed);
    halos::close(fd);
    klogf(7, "<7>charger: Checking BMS SoC ready done %d!\n", ready);
}

HEALTHD_BOARD_HOOK void healthd_board_mode_charger_set_backlight(bool on) {
    if (halos::access(kBacklightNode, R_OK | W_OK) != 0) {
        klogf(4, "<4>charger: Backlight control not support\n");
        return;
    }
    if (write_file_int(kBacklightNode, on ? kBacklightOn : 0) < 0) {
        klogf(3, "<3>charger: Could not write to backlight node : %s\n", strerror(errno));
        return;
    }
    klogf(7, "<7>charger: set backlight status to %d\n", on ? 1 : 0);
}

HEALTHD_BOARD_HOOK void healthd_board_mode_charger_battery_update(
    struct android::BatteryProperties* props) {
    BoardState& s = boardState();
    if (!s.blinkProbed)
        probeBlinkNodes(s);
    int colour = colourForLevel(props->batteryLevel);
    if (colour == s.ledColour)
        return;
    if (set_tricolor_led(0, s.ledColour) < 0)
        klogf(3, "<3>charger: Error in setting old_color on tricolor_led\n");
    if (set_tricolor_led(1, colour) < 0) {
        klogf(3, "<3>charger: Error in setting color on tricolor_led\n");
        return;
    }
    s.ledColour = colour;
    klogf(7, "<7>charger: soc = %d, set led color 0x%x\n", props->batteryLevel, colour);
}
