// The digital part of an exposure's gain, shared by the sensors that have a digital gain stage.
#pragma once

#include <algorithm>

#include "camera/calibration_math.h"
#include "camera/sensor_record.h"

namespace lumetra {

constexpr float kDigitalGainUnit = 0.00390625f;  // 1/256

// Above the threshold the digital stage is asked for the gain the analog one lacks, at most 1.0;
// the residual is what neither covers. The analog gain must already be in the record.
inline void setDigitalGain(SensorExposureInfo* info, float realGain, float threshold) {
    float digital = realGain > threshold ? realGain / info->sensorRealGain : 1.0f;
    digital = std::min(1.0f, digital);
    info->digitalGainReg = toUnsigned(digital * 256.0f);
    info->digitalGain = static_cast<float>(info->digitalGainReg) * kDigitalGainUnit;
    info->residualGain = realGain / (info->sensorRealGain * info->digitalGain);
}

}  // namespace lumetra
