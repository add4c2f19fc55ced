// What the platform's health service knows of the battery at each update.
#pragma once

#include <cstdint>

namespace android {

struct BatteryProperties {
    bool chargerAcOnline = false;
    bool chargerUsbOnline = false;
    bool chargerWirelessOnline = false;
    int maxChargingCurrent = 0;
    int maxChargingVoltage = 0;
    int batteryStatus = 0;
    int batteryHealth = 0;
    bool batteryPresent = false;
    int batteryLevel = 0;        // per cent
    int batteryVoltage = 0;      // millivolts
    int batteryTemperature = 0;  // tenths of a degree Celsius
    int batteryCurrent = 0;
    int batteryCycleCount = 0;
    int batteryFullCharge = 0;
    int batteryChargeCounter = 0;
};

}  // namespace android
