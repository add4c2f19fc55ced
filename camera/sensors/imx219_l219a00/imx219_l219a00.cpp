// Sensor library of the imx219 l219a00 module: its description record, and the exposure
// functions the record points to.
#include <algorithm>
#include <cstdint>

#include "camera/calibration_math.h"
#include "camera/exposure_gain.h"
#include "camera/sensor_record_builder.h"

using namespace lumetra;

namespace {

SensorRecord g_record;

constexpr float kMinRealGain = 1.0f;
constexpr float kMaxRealGain = 10.0f;
constexpr uint32_t kMaxGainCode = 232;
constexpr uint32_t kWriteCount = 5;

uint32_t gainCode(float gain) {
    const float g = std::clamp(gain, kMinRealGain, kMaxRealGain);
    return toUnsigned(256.0 - 256.0 / static_cast<double>(g));
}

}  // namespace

extern "C" int32_t sensor_calculate_exposure(float realGain, uint32_t lineCount,
                                             SensorExposureInfo* info, float secondGain) {
    if (info == nullptr) {
        return -1;
    }
    info->regGain = gainCode(realGain);
    info->sensorRealGain = 256.0f / static_cast<float>(256 - std::min(info->regGain, kMaxGainCode));
    setDigitalGain(info, realGain, kMaxRealGain);
    info->lineCount = lineCount;
    info->secondGainCode = gainCode(secondGain);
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
    const SensorRecord& r = g_record;
    const uint16_t exposure = static_cast<uint16_t>(r.exposureReg);
    s->size = 0;
    putWrite(s, r.frameLengthReg, (frameLengthLines >> 8) & 0xff);
    putWrite(s, r.frameLengthReg + 1, frameLengthLines & 0xff);
    putWrite(s, exposure, (lines >> 8) & 0xff);
    putWrite(s, exposure + 1, lines & 0xff);
    putWrite(s, static_cast<uint16_t>(r.gainReg), gain & 0xff);
    s->size = kWriteCount;
    setWidths(s, kWordWidth, kByteWidth);
    return 0;
}

namespace {

SensorRecord* buildRecord() {
    SensorRecord& r = g_record;
    setName(r, "imx219_l219a00");
    setCommonFields(r);
    r.slaveAddr = 0x20;
    r.addrType = kWordWidth;
    r.chipIdRegAddr = 0x0000;
    r.chipId = 0x0219;
    r.powerUp = powerSequence({{kPowerGpio, 0, kGpioLow, 1},
                               {kPowerGpio, 3, kGpioHigh, 0},
                               {kPowerRegulator, 2, 0, 0},
                               {kPowerRegulator, 0, 0, 1},
                               {kPowerRegulator, 3, 0, 1},
                               {kPowerClock, 0, kMclkRate, 10},
                               {kPowerGpio, 0, kGpioHigh, 5}});
    r.powerDown = powerSequence({{kPowerClock, 0, kClockOff, 5},
                                 {kPowerGpio, 0, kGpioLow, 0},
                                 {kPowerRegulator, 3, 0, 0},
                                 {kPowerRegulator, 0, 0, 0},
                                 {kPowerRegulator, 2, 0, 0},
                                 {kPowerGpio, 3, kGpioLow, 0}});
    r.outputDescription[4] = 3;
    r.xOutputReg = 0x016c;
    r.yOutputReg = 0x016e;
    r.lineLengthReg = 0x0162;
    r.frameLengthReg = 0x0160;
    r.exposureReg = 0x015a;
    r.gainReg = 0x0157;
    r.verticalOffset = 4;
    r.minGain = 1.0f;
    r.maxGain = 10.0f;
    r.maxAnalogGain = 10.0f;
    r.maxLineCount = 30834;
    r.frameSkip = 1;
    r.secondSkipCount = 2;
    r.pipelineDelay = 1;
    r.pixelSize = 1.12f;
    r.activeWidth = 3264;
    r.activeHeight = 2448;
    setSetting(r.start, {{0x0100, 0x01, 1}}, kWordWidth, kByteWidth);
    setSetting(r.stop, {{0x0100, 0x00}}, kWordWidth, kByteWidth);
    setSetting(r.groupHoldOn, {{0x0104, 0x01}}, kWordWidth, kByteWidth);
    setSetting(r.groupHoldOff, {{0x0104, 0x00}}, kWordWidth, kByteWidth);
    for (uint16_t mode = 0; mode < 5; ++mode) {
        r.testPatterns[mode].mode = mode;
        setSetting(r.testPatterns[mode].setting, {{0x0601, mode}}, kWordWidth, kByteWidth);
    }
    r.testPatternCount = 5;
    r.solidColorReg[0] = 0x0602;
    r.solidColorReg[1] = 0x0604;
    r.solidColorReg[2] = 0x0608;
    r.solidColorReg[3] = 0x0606;
    setSetting(r.init[0], {{0x0103, 0x01}}, kWordWidth, kByteWidth);
    r.initCount = 1;
    setModes(r,
             {
                 {3264, 2448, 3448, 2506, 259220640, 265600000, 0, 7.5, 30.0, kModeClassFull},
                 {1632, 1224, 3448, 1326, 137161440, 137600000, 1, 15.0, 30.0, kModeClassFull},
                 {1920, 1080, 3448, 1127, 233542350, 230400000, 1, 7.5, 60.1, kModeClassHighRate},
                 {800, 600, 3448, 649, 201621455, 163200000, 1, 7.5, 90.1, kModeClassHighRate},
                 {640, 480, 3448, 518, 214506286, 172800000, 1, 7.5, 120.1, kModeClassHighRate},
             });
    // The vendor's per-resolution tuning lists are not available: no invented writes.
    for (uint32_t m = 0; m < r.modeCount; ++m) {
        setSetting(r.resolution[m], {}, kWordWidth, kByteWidth);
    }
    r.laneCount = 4;
    r.settleCount = 0x0e;
    r.exposureFunctions.calculateExposure = sensor_calculate_exposure;
    r.exposureFunctions.fillExposureArray = sensor_fill_exposure_array;
    r.tailWords[0] = 0x01000000;
    r.tailWords[1] = 1;
    return &r;
}

SensorRecord* const g_built = buildRecord();

}  // namespace

extern "C" __attribute__((visibility("default"))) void* sensor_open_lib() {
    return g_built;
}
