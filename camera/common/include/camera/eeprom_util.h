// The camera framework's EEPROM utility functions that every EEPROM library places in its table,
// and the stand-in's record of what it applied, for the tests.
#pragma once

#include <cstdint>

#include "camera/eeprom_control.h"

extern "C" {
void eeprom_whitebalance_calibration(lumetra::EepromControl* ctrl);
void eeprom_lensshading_calibration(lumetra::EepromControl* ctrl);
}

namespace lumetra::standin {

struct AppliedWhiteBalance {
    int calls;
    float rOverG[kRatioSlots];
    float bOverG[kRatioSlots];
    float grOverGb;
};

struct AppliedLensShading {
    int calls;
    LensShadingTable tables[kLightTables];
};

const AppliedWhiteBalance& appliedWhiteBalance();
const AppliedLensShading& appliedLensShading();
void resetApplied();

}  // namespace lumetra::standin
