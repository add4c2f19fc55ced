// Focus calibration shared by the modules with a voice-coil actuator: spreads the module's macro
// and infinity positions over the actuator's step range, with per-module margins.
#pragma once

#include "camera/eeprom_control.h"

namespace lumetra {

struct FocusMargins {
    double negative;  // below infinity
    double positive;  // range above it
    // When set and the initial code would be negative: initial code 0 and this range factor.
    double fallbackPositive;
    const char* invalidStepsMessage;
};

struct FocusResult {
    int done;  // 0 when the step count is invalid, else 1
    int initialCode;
    uint32_t range;
    uint32_t codePerStep;
    uint32_t qValue;
};

// The caller has checked both pointers.
FocusResult calibrateFocus(EepromControl* ctrl, const FocusMargins& margins);

}  // namespace lumetra
