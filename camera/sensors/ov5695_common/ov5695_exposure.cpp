#include <algorithm>

#include "camera/calibration_math.h"
#include "camera/exposure_gain.h"
#include "ov5695.h"

using lumetra::SensorRecord;

namespace {

constexpr double kGainSteps = 16.0;
constexpr uint32_t kMinGainCode = 16;
constexpr uint32_t kMaxGainCode = 248;
constexpr float kGainCodeUnit = 0.0625f;
constexpr float kDigitalThreshold = 15.5f;

void put(RegisterSetting* s, uint16_t addr, uint32_t data) {
    s->regSetting[s->size++] = RegisterWrite{addr, static_cast<uint16_t>(data & 0xffff), 0};
}

// The framework may set a group-hold count; never read past the record's array.
void putGroupHold(RegisterSetting* s, const lumetra::SettingArray& hold) {
    const size_t n = std::min<size_t>(hold.size, lumetra::SettingArray::kCapacity);
    for (size_t i = 0; i < n; ++i) {
        put(s, hold.regSetting[i].regAddr, hold.regSetting[i].regData);
    }
}

}  // namespace

extern "C" int32_t sensor_calculate_exposure(float realGain, uint32_t lineCount,
                                             SensorExposureInfo* info, float /*secondGain*/) {
    if (info == nullptr) {
        return -1;
    }
    const float g = std::clamp(realGain, 1.0f, lumetra::ov5695::gainLimit());
    info->regGain = lumetra::toUnsigned(static_cast<double>(g) * kGainSteps);
    const uint32_t code = std::clamp(info->regGain, kMinGainCode, kMaxGainCode);
    info->sensorRealGain = static_cast<float>(code) * kGainCodeUnit;
    lumetra::setDigitalGain(info, realGain, kDigitalThreshold);
    info->lineCount = lineCount;
    return 0;
}

extern "C" int32_t sensor_fill_exposure_array(uint32_t gain, uint32_t /*digitalGain*/,
                                              uint32_t lines, uint32_t frameLengthLines,
                                              int32_t /*unused0*/, int32_t /*unused1*/,
                                              RegisterSetting* s) {
    // A setting without its entry array has nowhere to take the writes.
    if (s == nullptr || s->regSetting == nullptr) {
        return -1;
    }
    const SensorRecord* r = lumetra::ov5695::record();
    s->size = 0;
    putGroupHold(s, r->groupHoldOn);
    put(s, r->frameLengthReg, (frameLengthLines >> 8) & 0xff);
    put(s, r->frameLengthReg + 1, frameLengthLines & 0xff);
    const uint16_t exposure = static_cast<uint16_t>(r->exposureReg);
    put(s, exposure, (lines >> 12) & 0x0f);
    put(s, exposure + 1, (lines >> 4) & 0xff);
    put(s, exposure + 2, (lines << 4) & 0xff);
    const uint16_t gainReg = static_cast<uint16_t>(r->gainReg);
    put(s, gainReg, (gain >> 8) & 0x07);
    put(s, gainReg + 1, gain & 0xff);
    putGroupHold(s, r->groupHoldOff);
    lumetra::setWidths(s, lumetra::kWordWidth, lumetra::kByteWidth);
    return 0;
}
