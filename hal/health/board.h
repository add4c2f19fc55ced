// What the board hooks share inside the library. Tests reach it too.
#pragma once

#include <cstddef>

// The hooks are what the library offers its caller; everything else stays inside it.
#define HEALTHD_BOARD_HOOK __attribute__((visibility("default")))

namespace healthd_board {

// The five battery parameters, in the file's order.
struct BattInfo {
    int level = 0;
    int resistanceId = 0;  // resistance_id / 1000
    int voltage = 0;
    int temperature = 0;
    int fullCharge = 0;
    bool operator==(const BattInfo&) const = default;
};
inline constexpr int kBattInfoValues = 5;
inline constexpr size_t kBattInfoFileSize = 100;

// Process-wide state of the hooks.
struct BoardState {
    BattInfo remembered;
    bool errorLogged = false;  // the battery-update hook's one error message was logged
    int ledColour = 0;         // current charger LED colour bits, 0 = none
    bool blinkProbed = false;
    int blinkNodes = 0;  // bits: 1 red blink node writable, 2 green
};
BoardState& boardState();
// Back to the state of a fresh process.
void resetBoardState();

// Parses the battery file's text: decimal ints separated by ':' (empty fields skipped), at most
// kBattInfoValues of them; stops at the first token that is not a whole number that fits an int.
// Gives how many values were taken.
int parseBattInfo(const char* text, int values[kBattInfoValues]);

// Rewrites the battery file through a temporary file beside it. The result names the step that
// failed, with the value its message shows.
struct SaveResult {
    enum class Error { None, Open, Print, Write } error = Error::None;
    int code = 0;  // Open: the descriptor (-1); Print: the length; Write: what the write gave
};
SaveResult saveBattInfo(const BattInfo& info);

// Charger LEDs: colour bits 1 red, 2 green, 4 blue.
int set_tricolor_led(int on, int colour);
// The colour that the charger shows for a battery level.
int colourForLevel(int level);

void power_off_alarm_init();
enum alarm_time_type { ALARM_TIME = 0, RTC_TIME = 1 };
int alarm_get_time(int type, long* seconds);
void* alarm_thread(void* arg);
void alarm_reboot();

}  // namespace healthd_board
