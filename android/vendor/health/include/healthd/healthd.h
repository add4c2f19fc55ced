// The platform health service's configuration and the board hooks it calls.
#pragma once

#include <batteryservice/BatteryService.h>

struct healthd_config {
    int periodic_chores_interval_fast = 60;
    int periodic_chores_interval_slow = 600;
    // Sysfs paths the service reads; empty: found by the service itself.
    const char* batteryStatusPath = nullptr;
    const char* batteryHealthPath = nullptr;
    const char* batteryPresentPath = nullptr;
    const char* batteryCapacityPath = nullptr;
    const char* batteryVoltagePath = nullptr;
    const char* batteryTemperaturePath = nullptr;
    const char* batteryCurrentNowPath = nullptr;
    const char* batteryFullChargePath = nullptr;
    int (*energyCounter)(int64_t*) = nullptr;
    int boot_min_cap = 0;
    bool (*screen_on)(android::BatteryProperties* props) = nullptr;
};

// Called once when the service starts; may change the configuration.
void healthd_board_init(struct healthd_config* config);
// Called on every battery update.
int healthd_board_battery_update(struct android::BatteryProperties* props);

// Charger mode (the phone was switched on by plugging in the charger).
void healthd_board_mode_charger_init();
void healthd_board_mode_charger_set_backlight(bool on);
void healthd_board_mode_charger_battery_update(struct android::BatteryProperties* props);
