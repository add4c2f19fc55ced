#include "camera/focus_calibration.h"

#include <cstdint>

#include "camera/calibration_math.h"
#include "camera/camera_log.h"

namespace lumetra {

FocusResult calibrateFocus(EepromControl* ctrl, const FocusMargins& margins) {
    uint8_t* tuning = ctrl->afTuning;
    const uint16_t lastIndex = af_tuning::read16(tuning, af_tuning::kLastRegionIndex);
    const int totalSteps =
        static_cast<int>(af_tuning::regionStepBound(tuning, lastIndex)) -
        static_cast<int>(af_tuning::read16(tuning, af_tuning::kReferenceStepBound));
    if (totalSteps == 0) {
        CAM_ERR("%s", margins.invalidStepsMessage);
        return FocusResult{};
    }
    const int macro = ctrl->macroDac;
    const int infinity = ctrl->infinityDac;
    const int d = macro - infinity;
    // The actuator's fields are 16 bits: a step range running backwards, a macro position
    // below infinity or a code that does not fit would program a wrapped value.
    if (totalSteps < 0 || d < 0) {
        CAM_ERR("Invalid focus range: macro %d, infinity %d, total steps: %d", macro, infinity,
                totalSteps);
        return FocusResult{};
    }
    double initial = infinity - d * margins.negative;
    double range = d * margins.positive;
    if (initial < 0) {
        initial = 0;
        if (margins.fallbackPositive != 0.0) {
            range = infinity + d * margins.fallbackPositive;
        }
    }
    const int initialCode = static_cast<int>(initial);
    const uint32_t qValue = af_tuning::read32(tuning, af_tuning::kQValue);
    const uint64_t perStep =
        uint64_t{toUnsigned(range) / static_cast<uint32_t>(totalSteps)} * qValue;
    if (initialCode > UINT16_MAX || perStep > UINT16_MAX) {
        CAM_ERR("Invalid focus codes: initial code %d, code_per_step: %llu", initialCode,
                static_cast<unsigned long long>(perStep));
        return FocusResult{};
    }
    const uint32_t codePerStep = static_cast<uint32_t>(perStep);
    af_tuning::write16(tuning, af_tuning::kInitialCode, static_cast<uint16_t>(initialCode));
    af_tuning::write16(tuning, af_tuning::kCodePerStep, static_cast<uint16_t>(codePerStep));
    CAM_ERR(
        "With Margin: AF : macro %d, infinity %d, total steps: %d,code_per_step: %d, qvalue: %d",
        macro, infinity, totalSteps, static_cast<int>(codePerStep), static_cast<int>(qValue));
    return FocusResult{1, initialCode, toUnsigned(range), codePerStep, qValue};
}

}  // namespace lumetra
