// The sensor description record: one fixed layout that every sensor library fills and the camera
// framework reads in place. Offsets are the framework's; those after the exposure function table
// depend on the pointer size and hold in the 32-bit builds, which are the real width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/power_sequence.h"
#include "camera/register_setting.h"

extern "C" {

// Filled by sensor_calculate_exposure; fields a sensor does not compute keep the caller's values.
struct SensorExposureInfo {
    uint32_t regGain;
    uint32_t lineCount;
    uint32_t digitalGainReg;  // 256 is 1.0
    uint32_t secondGainCode;
    float sensorRealGain;
    float digitalGain;
    float residualGain;
};
static_assert(sizeof(SensorExposureInfo) == 28);

// One signature for every sensor; only imx219 uses the second gain.
typedef int32_t (*SensorCalculateExposureFn)(float realGain, uint32_t lineCount,
                                             SensorExposureInfo* info, float secondGain);
typedef int32_t (*SensorFillExposureArrayFn)(uint32_t gain, uint32_t digitalGain, uint32_t lines,
                                             uint32_t frameLengthLines, int32_t unused0,
                                             int32_t unused1, RegisterSetting* setting);

}  // extern "C"

namespace lumetra {

constexpr size_t kSensorNameSize = 32;
constexpr size_t kMaxModes = 14;
constexpr size_t kTestPatternEntries = 6;
constexpr size_t kSensorRecordSize = 567840;

struct TestPatternEntry {
    uint32_t mode;
    SettingArray setting;
};
static_assert(sizeof(TestPatternEntry) == 820);

struct OutputInfo {
    uint16_t xOutput;
    uint16_t yOutput;
    uint16_t lineLengthPclk;
    uint16_t frameLengthLines;
    uint32_t vtPixelClk;
    uint32_t opPixelClk;
    uint32_t binningFactor;
    uint8_t reserved0[4];
    double minFps;
    double maxFps;
    uint32_t modeClass;  // 1 full size, 2 high rate
    uint8_t reserved1[20];
};
static_assert(sizeof(OutputInfo) == 64);
static_assert(offsetof(OutputInfo, vtPixelClk) == 8);
static_assert(offsetof(OutputInfo, binningFactor) == 16);
static_assert(offsetof(OutputInfo, minFps) == 24);
static_assert(offsetof(OutputInfo, maxFps) == 32);
static_assert(offsetof(OutputInfo, modeClass) == 40);

constexpr uint8_t kRaw10DataType = 0x2b;
struct ChannelInfo {
    uint32_t channelCount;
    uint8_t channel[4];  // 00, data type, 02, 00
    uint8_t reserved[252];
};
static_assert(sizeof(ChannelInfo) == 260);

constexpr uint32_t kModeClassFull = 1;
constexpr uint32_t kModeClassHighRate = 2;

struct ExposureFunctionTable {
    SensorCalculateExposureFn calculateExposure;
    SensorFillExposureArrayFn fillExposureArray;
};

struct SensorRecord {
    char name[kSensorNameSize];
    uint32_t slaveAddr;
    uint32_t busFrequencyMode;
    uint32_t addrType;
    uint8_t reserved02c[4];
    uint16_t chipIdRegAddr;
    uint16_t chipId;
    uint32_t chipIdMask;
    PowerSequence powerUp;
    PowerSequence powerDown;
    uint32_t outputDescription[5];
    uint16_t xOutputReg;
    uint16_t yOutputReg;
    uint16_t lineLengthReg;
    uint16_t frameLengthReg;
    uint32_t exposureReg;
    uint32_t gainReg;
    uint8_t reserved1e4[8];
    uint32_t verticalOffset;
    float minGain;
    float maxGain;
    float maxAnalogGain;
    uint8_t reserved1fc[16];
    uint32_t maxLineCount;
    uint8_t reserved210[24];
    uint16_t frameSkip;
    uint16_t secondSkipCount;
    uint32_t pipelineDelay;
    float pixelSize;
    uint32_t opticsWord;  // 2
    float opticsScale;    // 1.0
    uint32_t activeWidth;
    uint32_t activeHeight;
    uint8_t reserved244[8];
    uint16_t whiteLevel;
    uint16_t blackLevel[4];  // R, Gr, Gb, B
    uint8_t reserved256[2];
    uint32_t streamCount;
    uint8_t streamChannel[4];
    uint8_t reserved260[0x200];
    uint32_t word460;  // 1
    SettingArray start;
    SettingArray stop;
    SettingArray groupHoldOn;
    SettingArray groupHoldOff;
    uint8_t reserved1124[0x2114 - 0x1124];
    TestPatternEntry testPatterns[kTestPatternEntries];
    uint16_t testPatternCount;
    uint16_t solidColorReg[4];  // R, Gr, Gb, B
    uint8_t reserved3456[0x3df8 - 0x3456];
    LargeSettingArray init[kMaxModes];
    uint32_t initCount;
    LargeSettingArray resolution[kMaxModes];
    uint32_t modeCount;
    OutputInfo outputInfo[kMaxModes];
    uint8_t reserved74340[8];
    uint8_t laneCount;
    uint8_t settleCount;
    uint8_t reserved7434a[2];
    ChannelInfo modeChannels[kMaxModes];
    uint32_t modeCountCopy1;
    uint8_t reserved75188[0x751f8 - 0x75188];
    uint32_t modeCountCopy2;
    uint8_t reserved751fc[8];
    ExposureFunctionTable exposureFunctions;
    uint8_t reserved7520c[0x75290 - 0x7520c];
    uint32_t tailWords[2];
    double tailDoubles[8];
    uint8_t reserved752d8[kSensorRecordSize - 0x752d8];
};

static_assert(offsetof(SensorRecord, slaveAddr) == 0x020);
static_assert(offsetof(SensorRecord, busFrequencyMode) == 0x024);
static_assert(offsetof(SensorRecord, addrType) == 0x028);
static_assert(offsetof(SensorRecord, chipIdRegAddr) == 0x030);
static_assert(offsetof(SensorRecord, chipId) == 0x032);
static_assert(offsetof(SensorRecord, chipIdMask) == 0x034);
static_assert(offsetof(SensorRecord, powerUp) == 0x038);
static_assert(offsetof(SensorRecord, powerUp.count) == 0x0f8);
static_assert(offsetof(SensorRecord, powerDown) == 0x0fc);
static_assert(offsetof(SensorRecord, powerDown.count) == 0x1bc);
static_assert(offsetof(SensorRecord, outputDescription) == 0x1c0);
static_assert(offsetof(SensorRecord, xOutputReg) == 0x1d4);
static_assert(offsetof(SensorRecord, frameLengthReg) == 0x1da);
static_assert(offsetof(SensorRecord, exposureReg) == 0x1dc);
static_assert(offsetof(SensorRecord, gainReg) == 0x1e0);
static_assert(offsetof(SensorRecord, verticalOffset) == 0x1ec);
static_assert(offsetof(SensorRecord, minGain) == 0x1f0);
static_assert(offsetof(SensorRecord, maxGain) == 0x1f4);
static_assert(offsetof(SensorRecord, maxAnalogGain) == 0x1f8);
static_assert(offsetof(SensorRecord, maxLineCount) == 0x20c);
static_assert(offsetof(SensorRecord, frameSkip) == 0x228);
static_assert(offsetof(SensorRecord, secondSkipCount) == 0x22a);
static_assert(offsetof(SensorRecord, pipelineDelay) == 0x22c);
static_assert(offsetof(SensorRecord, pixelSize) == 0x230);
static_assert(offsetof(SensorRecord, opticsWord) == 0x234);
static_assert(offsetof(SensorRecord, opticsScale) == 0x238);
static_assert(offsetof(SensorRecord, activeWidth) == 0x23c);
static_assert(offsetof(SensorRecord, activeHeight) == 0x240);
static_assert(offsetof(SensorRecord, whiteLevel) == 0x24c);
static_assert(offsetof(SensorRecord, blackLevel) == 0x24e);
static_assert(offsetof(SensorRecord, streamCount) == 0x258);
static_assert(offsetof(SensorRecord, streamChannel) == 0x25c);
static_assert(offsetof(SensorRecord, word460) == 0x460);
static_assert(offsetof(SensorRecord, start) == 0x464);
static_assert(offsetof(SensorRecord, stop) == 0x794);
static_assert(offsetof(SensorRecord, groupHoldOn) == 0xac4);
static_assert(offsetof(SensorRecord, groupHoldOff) == 0xdf4);
static_assert(offsetof(SensorRecord, testPatterns) == 0x2114);
static_assert(offsetof(SensorRecord, testPatternCount) == 0x344c);
static_assert(offsetof(SensorRecord, solidColorReg) == 0x344e);
static_assert(offsetof(SensorRecord, init) == 0x3df8);
static_assert(offsetof(SensorRecord, initCount) == 0x3bed8);
static_assert(offsetof(SensorRecord, resolution) == 0x3bedc);
static_assert(offsetof(SensorRecord, modeCount) == 0x73fbc);
static_assert(offsetof(SensorRecord, outputInfo) == 0x73fc0);
static_assert(offsetof(SensorRecord, laneCount) == 0x74348);
static_assert(offsetof(SensorRecord, settleCount) == 0x74349);
static_assert(offsetof(SensorRecord, modeChannels) == 0x7434c);
static_assert(offsetof(SensorRecord, modeCountCopy1) == 0x75184);
static_assert(offsetof(SensorRecord, modeCountCopy2) == 0x751f8);
#if UINTPTR_MAX == 0xffffffffu
static_assert(offsetof(SensorRecord, exposureFunctions) == 0x75204);
static_assert(offsetof(SensorRecord, tailWords) == 0x75290);
static_assert(offsetof(SensorRecord, tailDoubles) == 0x75298);
static_assert(sizeof(SensorRecord) == kSensorRecordSize);
#endif

}  // namespace lumetra
