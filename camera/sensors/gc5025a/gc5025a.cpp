// Sensor library of the gc5025a module: its description record, and the exposure functions the
// record points to.
#include <algorithm>
#include <cstdint>

#include "camera/calibration_math.h"
#include "camera/camera_log.h"
#include "camera/sensor_record_builder.h"

using namespace lumetra;

namespace {

SensorRecord g_record;

constexpr float kMinRealGain = 1.0f;
constexpr float kMaxRealGain = 16.0f;
constexpr double kGainSteps = 64.0;
constexpr uint32_t kMaxGainCode = 1024;
constexpr float kGainCodeUnit = 0.015625f;

constexpr uint32_t kBaseGain = 64;
constexpr uint32_t kMinLines = 4;
constexpr uint32_t kMaxLines = 10000;
constexpr uint32_t kFrameLengthHighBits = 0x1fffe000;  // bits 13-28
constexpr uint32_t kFrameLengthMask = 0x1fff;
constexpr int32_t kFrameLengthBase = 1968;
constexpr int32_t kMinVerticalBlank = 32;
constexpr uint32_t kShortExposureLines = 12;
constexpr uint32_t kWriteCount = 11;

// Analog steps of the gain law: from this gain on, the step and its divisor.
constexpr uint32_t kStep1Gain = 91;
constexpr uint32_t kStep2Gain = 127;

}  // namespace

extern "C" int32_t sensor_calculate_exposure(float realGain, uint32_t lineCount,
                                             SensorExposureInfo* info, float /*secondGain*/) {
    if (info == nullptr) {
        return -1;
    }
    const float g = std::clamp(realGain, kMinRealGain, kMaxRealGain);
    info->regGain = toUnsigned(static_cast<double>(g) * kGainSteps);
    const uint32_t code = std::min(info->regGain, kMaxGainCode);
    info->residualGain = realGain / (static_cast<float>(code) * kGainCodeUnit);
    info->lineCount = lineCount;
    return 0;
}

extern "C" int32_t sensor_fill_exposure_array(uint32_t gain, uint32_t /*digitalGain*/,
                                              uint32_t lines, uint32_t frameLengthLines,
                                              int32_t /*unused0*/, int32_t /*unused1*/,
                                              RegisterSetting* s) {
    CAM_ERR("gc5025a, fl_lines=%d,gain=%d, line=%d\n", static_cast<int>(frameLengthLines),
            static_cast<int>(gain), static_cast<int>(lines));
    if (gain <= kBaseGain && lines == 1) {
        return 0;
    }
    // A setting without its entry array has nowhere to take the writes.
    if (s == nullptr || s->regSetting == nullptr) {
        return -1;
    }
    if ((frameLengthLines & kFrameLengthHighBits) == 0) {
        CAM_ERR("this module is gc5025 please contect to gc fae\n");
        gain = kBaseGain;
        lines = 1;
    }
    lines = std::clamp(lines, kMinLines, kMaxLines);
    // Signed, so a frame shorter than the base gives the minimum blank instead of a wrapped one.
    const int32_t blank =
        std::max(static_cast<int32_t>(frameLengthLines & kFrameLengthMask) - kFrameLengthBase,
                 kMinVerticalBlank);
    CAM_ERR("GC5025A,line_final=%d,fl_lines_final=%d\n", static_cast<int>(lines),
            static_cast<int>(kFrameLengthBase + blank));

    const SensorRecord& r = g_record;
    const uint16_t exposure = static_cast<uint16_t>(r.exposureReg);
    const uint16_t gainReg = static_cast<uint16_t>(r.gainReg);
    const uint32_t evenLines = lines & ~1u;
    const bool shortExposure = evenLines < kShortExposureLines;
    s->size = 0;
    putWrite(s, 0xfe, 0x00);
    putWrite(s, 0xfe, 0x00);
    putWrite(s, 0xd9, shortExposure ? 0xdd : 0xaa);
    putWrite(s, 0xb0, shortExposure ? 0x58 : 0x4d);
    putWrite(s, exposure, (lines >> 8) & 0x3f);
    putWrite(s, exposure + 1, lines & 0xfe);
    putWrite(s, 0x07, (static_cast<uint32_t>(blank) >> 8) & 0x1f);
    putWrite(s, 0x08, static_cast<uint32_t>(blank) & 0xff);

    gain = std::max(gain, kBaseGain);
    uint32_t step = 0;
    uint64_t scaled = gain;
    if (gain >= kStep2Gain) {
        step = 2;
        scaled = uint64_t{64} * gain / kStep2Gain;
    } else if (gain >= kStep1Gain) {
        step = 1;
        scaled = uint64_t{64} * gain / kStep1Gain;
    }
    // Compensates the odd line that the even-only exposure register drops.
    const uint64_t oddLine = uint64_t{256} * lines / evenLines;
    const uint64_t d = oddLine * scaled;
    putWrite(s, gainReg + 4, step);
    putWrite(s, gainReg - 1, static_cast<uint32_t>((d >> 14) & 0x3ff));
    putWrite(s, gainReg, static_cast<uint32_t>((d >> 6) & 0xfc));
    s->size = kWriteCount;
    setWidths(s, kByteWidth, kByteWidth);
    return 0;
}

namespace {

SensorRecord* buildRecord() {
    SensorRecord& r = g_record;
    setName(r, "gc5025a");
    setCommonFields(r);
    r.slaveAddr = 0x6e;
    r.addrType = kByteWidth;
    r.chipIdRegAddr = 0x00f0;
    r.chipId = 0x5025;
    r.powerUp = powerSequence({{kPowerGpio, 1, kGpioLow, 1},
                               {kPowerGpio, 0, kGpioLow, 5},
                               {kPowerGpio, 3, kGpioHigh, 1},
                               {kPowerRegulator, 0, 1, 1},
                               {kPowerRegulator, 2, 1, 1},
                               {kPowerClock, 0, kMclkRate, 10},
                               {kPowerGpio, 1, kGpioHigh, 5},
                               {kPowerGpio, 0, kGpioHigh, 10}});
    r.powerDown = powerSequence({{kPowerGpio, 1, kGpioLow, 1},
                                 {kPowerGpio, 0, kGpioLow, 1},
                                 {kPowerClock, 0, kClockOff, 1},
                                 {kPowerRegulator, 2, 0, 1},
                                 {kPowerRegulator, 0, 0, 1},
                                 {kPowerGpio, 3, kGpioLow, 1}});
    r.xOutputReg = 0x00ff;
    r.yOutputReg = 0x00ff;
    r.lineLengthReg = 0x00ff;
    r.frameLengthReg = 0x00ff;
    r.exposureReg = 0x0003;
    r.gainReg = 0x00b2;
    r.verticalOffset = 2;
    r.minGain = 0.0f;
    r.maxGain = 16.0f;
    r.maxAnalogGain = 0.0f;
    r.maxLineCount = 10000;
    r.frameSkip = 2;
    r.secondSkipCount = 2;
    r.pipelineDelay = 2;
    r.pixelSize = 1.12f;
    r.activeWidth = 2592;
    r.activeHeight = 1944;
    setSetting(r.start, {{0xfe, 0x00}, {0x3f, 0x91}, {0xfe, 0x00}}, kByteWidth, kByteWidth);
    setSetting(r.stop, {{0xfe, 0x00}, {0x3f, 0x01}, {0xfe, 0x00}}, kByteWidth, kByteWidth);
    setSetting(r.groupHoldOn, {{0xfe, 0x00}}, kByteWidth, kByteWidth);
    setSetting(r.groupHoldOff, {{0xfe, 0x00}}, kByteWidth, kByteWidth);
    // The vendor's initialisation list is not available: no invented writes.
    setSetting(r.init[0], {}, kByteWidth, kByteWidth, 60);
    r.initCount = 1;
    setSetting(r.resolution[0], {{0xfe, 0x00}}, kByteWidth, kByteWidth);
    setModes(r, {{2592, 1944, 4800, 2000, 288000000, 216000000, 1, 7.5, 30.0, kModeClassFull}});
    r.laneCount = 2;
    r.settleCount = 0x14;
    r.exposureFunctions.calculateExposure = sensor_calculate_exposure;
    r.exposureFunctions.fillExposureArray = sensor_fill_exposure_array;
    return &r;
}

SensorRecord* const g_built = buildRecord();

}  // namespace

extern "C" __attribute__((visibility("default"))) void* sensor_open_lib() {
    return g_built;
}
