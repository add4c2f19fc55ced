#include "camera/sensor_record_builder.h"
#include "ov5695.h"

extern "C" {
int32_t sensor_calculate_exposure(float realGain, uint32_t lineCount, SensorExposureInfo* info,
                                  float secondGain);
int32_t sensor_fill_exposure_array(uint32_t gain, uint32_t digitalGain, uint32_t lines,
                                   uint32_t frameLengthLines, int32_t unused0, int32_t unused1,
                                   RegisterSetting* setting);
}

namespace lumetra::ov5695 {
namespace {

SensorRecord g_record;
float g_gainLimit = 15.5f;

constexpr float kMaxGain = 15.5f;
constexpr float kPramoMaxGain = 8.0f;

void setPower(SensorRecord& r, bool pramo) {
    if (!pramo) {
        r.powerUp = powerSequence({{kPowerGpio, 0, kGpioLow, 1},
                                   {kPowerGpio, 3, kGpioHigh, 0},
                                   {kPowerRegulator, 2, 0, 0},
                                   {kPowerRegulator, 0, 0, 1},
                                   {kPowerClock, 0, kMclkRate, 10},
                                   {kPowerGpio, 0, kGpioHigh, 5}});
        r.powerDown = powerSequence({{kPowerClock, 0, kClockOff, 1},
                                     {kPowerGpio, 0, kGpioLow, 1},
                                     {kPowerRegulator, 0, 0, 0},
                                     {kPowerRegulator, 2, 0, 0},
                                     {kPowerGpio, 3, kGpioLow, 5}});
        return;
    }
    r.powerUp = powerSequence({{kPowerRegulator, 3, 0, 5},
                               {kPowerGpio, 3, kGpioLow, 0},
                               {kPowerRegulator, 2, 0, 0},
                               {kPowerRegulator, 0, 0, 0},
                               {kPowerClock, 0, kMclkRate, 1},
                               {kPowerGpio, 1, kGpioLow, 1},
                               {kPowerGpio, 0, kGpioLow, 1},
                               {kPowerGpio, 1, kGpioHigh, 1},
                               {kPowerGpio, 0, kGpioHigh, 1}});
    r.powerDown = powerSequence({{kPowerGpio, 1, kGpioLow, 1},
                                 {kPowerGpio, 0, kGpioLow, 0},
                                 {kPowerClock, 0, kClockOff, 1},
                                 {kPowerRegulator, 0, 0, 0},
                                 {kPowerRegulator, 2, 0, 0},
                                 {kPowerGpio, 3, kGpioLow, 0},
                                 {kPowerRegulator, 3, 0, 0}});
}

}  // namespace

SensorRecord* record() {
    return &g_record;
}

float gainLimit() {
    return g_gainLimit;
}

SensorRecord* buildRecord(const Variant& v) {
    SensorRecord& r = g_record;
    setName(r, v.name);
    setCommonFields(r);
    r.slaveAddr = 0x20;
    r.addrType = kWordWidth;
    r.chipIdRegAddr = 0x300b;
    r.chipId = 0x5695;
    setPower(r, v.pramo);
    r.xOutputReg = 0x3808;
    r.yOutputReg = 0x380a;
    r.lineLengthReg = 0x380c;
    r.frameLengthReg = 0x380e;
    r.exposureReg = 0x3500;
    r.gainReg = 0x3508;
    r.verticalOffset = 4;
    r.minGain = 1.0f;
    g_gainLimit = v.pramo ? kPramoMaxGain : kMaxGain;
    r.maxGain = g_gainLimit;
    r.maxAnalogGain = r.maxGain;
    r.maxLineCount = 65530;
    r.frameSkip = 2;
    r.secondSkipCount = 2;
    r.pipelineDelay = 2;
    r.pixelSize = v.pramo ? 1.4f : 1.12f;
    r.activeWidth = 2592;
    r.activeHeight = 1944;

    setSetting(r.start, {{0x0100, 0x01, 255}}, kWordWidth, kByteWidth);
    setSetting(r.stop, {{0x0100, 0x00, 255}}, kWordWidth, kByteWidth);
    setSetting(r.groupHoldOn, {{0x3208, 0x00}}, kWordWidth, kByteWidth);
    setSetting(r.groupHoldOff, {{0x3208, 0x10}, {0x3208, 0xa0}}, kWordWidth, kByteWidth);
    r.testPatterns[0].mode = 0;
    setSetting(r.testPatterns[0].setting, {{0x4303, 0x00}, {0x4320, 0x80}}, kWordWidth, kByteWidth);
    r.testPatterns[1].mode = 1;
    setSetting(r.testPatterns[1].setting, {{0x4303, 0x00}, {0x4320, 0x82}}, kWordWidth, kByteWidth);
    r.testPatterns[2].mode = 2;
    setSetting(r.testPatterns[2].setting, {{0x4320, 0x80}, {0x4303, 0x08}}, kWordWidth, kByteWidth);
    r.testPatternCount = 4;
    r.solidColorReg[0] = 0x4327;
    r.solidColorReg[1] = 0x4329;
    r.solidColorReg[2] = 0x4327;
    r.solidColorReg[3] = 0x4323;

    // The vendor's initialisation and per-resolution tuning lists are not available: the arrays
    // carry their widths and delay, and no invented writes.
    setSetting(r.init[0], {}, kWordWidth, kByteWidth, 60);
    r.initCount = 1;
    const uint32_t vt = v.pramo ? 0 : 45000000;
    const uint32_t op = v.pramo ? 168000000 : 171200000;
    setModes(r, {
                    {2592, 1944, 740, 2024, vt, op, 1, 7.5, 30.0, kModeClassFull},
                    {1296, 972, 672, 2232, vt, op, 1, 7.5, 30.0, kModeClassFull},
                    {1296, 972, 672, 1116, vt, op, 1, 7.5, 60.0, kModeClassHighRate},
                    {640, 480, 672, 744, vt, op, 1, 7.5, 90.0, kModeClassHighRate},
                    {640, 480, 672, 558, vt, op, 1, 7.5, 120.0, kModeClassHighRate},
                });
    for (uint32_t m = 0; m < r.modeCount; ++m) {
        setSetting(r.resolution[m], {}, kWordWidth, kByteWidth);
    }
    r.laneCount = 2;
    r.settleCount = 0x10;
    r.exposureFunctions.calculateExposure = sensor_calculate_exposure;
    r.exposureFunctions.fillExposureArray = sensor_fill_exposure_array;
    return &r;
}

}  // namespace lumetra::ov5695
