// EEPROM library of the ov5695 f5695ak module: turns the module's white-balance ratios into the
// sensor's own manual white-balance gain writes.
#include "camera/calibration_math.h"
#include "camera/camera_log.h"
#include "camera/eeprom_support.h"
#include "camera/eeprom_table.h"
#include "camera/eeprom_util.h"

using namespace lumetra;

namespace {

constexpr size_t kFlag = 0;
constexpr size_t kGroups = 1;
constexpr size_t kGroupSize = 5;
constexpr uint8_t kGoldenModuleId = 6;
// Golden ratios in thousandths.
constexpr uint32_t kGoldenRg6 = 258000;
constexpr uint32_t kGoldenBg6 = 333000;
constexpr uint32_t kGoldenRg = 268000;
constexpr uint32_t kGoldenBg = 347000;
constexpr uint32_t kUnitGain = 1024;
constexpr uint32_t kUnitRatio = 1000;
constexpr size_t kWriteEntries = 6;

struct OtpData {
    uint16_t moduleId;
    uint16_t lensId;
    uint16_t rgRatio;
    uint16_t bgRatio;
};
static_assert(sizeof(OtpData) == 8);

}  // namespace

extern "C" {
LUMETRA_EXPORT RegisterWrite g_reg_array[kWriteEntries];
LUMETRA_EXPORT RegisterSetting g_reg_setting;
LUMETRA_EXPORT OtpData otp_data;
}

namespace {

int pramo_f5695ak_get_group_index(uint8_t flag) {
    int group = -1;
    if (flagBitsSet(flag, 6)) {
        group = 0;
    } else if (flagBitsSet(flag, 4)) {
        group = 1;
    } else if (flagBitsSet(flag, 2)) {
        group = 2;
    }
    CAM_ERR("%s:group_index:%d\n", __func__, group);
    return group;
}

void addGain(uint16_t highReg, uint32_t gain) {
    if (gain > kUnitGain) {
        appendSetting(g_reg_setting, kWriteEntries, highReg, static_cast<uint16_t>(gain >> 8));
        appendSetting(g_reg_setting, kWriteEntries, highReg + 1,
                      static_cast<uint16_t>(gain & 0xff));
    }
}

}  // namespace

extern "C" {

void pramo_f5695ak_get_calibration_items(EepromControl* ctrl) {
    if (ctrl == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    ctrl->isInsensor = 1;
    ctrl->isAfc = 0;
    ctrl->isWbc = 0;
    ctrl->isLsc = 0;
    ctrl->isDpc = 0;
}

void pramo_f5695ak_format_calibration_data(EepromControl* ctrl) {
    resetSetting(g_reg_setting, g_reg_array, kWordWidth, kByteWidth);
    if (ctrl == nullptr || ctrl->rawData == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    const uint8_t* raw = ctrl->rawData;
    otp_data = OtpData{};
    const int moduleGroup = pramo_f5695ak_get_group_index(raw[kFlag]);
    if (moduleGroup < 0) {
        CAM_ERR("%s:invalid or empty opt data", __func__);
    } else {
        const uint8_t* g = raw + kGroups + kGroupSize * moduleGroup;
        otp_data.moduleId = g[0];
        otp_data.lensId = g[1];
        CAM_ERR("Temor :module id = %d", otp_data.moduleId);
    }
    // Module identity and ratios share one group.
    const int wbGroup = moduleGroup;
    if (wbGroup < 0) {
        CAM_ERR("%s:invalid or empty awb data", __func__);
        CAM_ERR("read wbdata failed");
        return;
    }
    const uint8_t* g = raw + kGroups + kGroupSize * wbGroup;
    const uint32_t rg = (g[2] << 2) | ((g[4] >> 6) & 0x3);
    const uint32_t bg = (g[3] << 2) | ((g[4] >> 4) & 0x3);
    otp_data.rgRatio = static_cast<uint16_t>(rg);
    otp_data.bgRatio = static_cast<uint16_t>(bg);
    CAM_ERR("Temor :rg_ratio =0x%x  bg_ratio =0x%x \n", rg, bg);

    const bool golden6 = moduleGroup >= 0 && otp_data.moduleId == kGoldenModuleId;
    const uint32_t goldenRg = golden6 ? kGoldenRg6 : kGoldenRg;
    const uint32_t goldenBg = golden6 ? kGoldenBg6 : kGoldenBg;
    CAM_ERR("Temor :rg_value =0x%x  bg_value =0x%x \n", goldenRg / kUnitRatio,
            goldenBg / kUnitRatio);

    const uint16_t r = static_cast<uint16_t>(rg == 0 ? 0 : goldenRg / rg);
    const uint16_t b = static_cast<uint16_t>(bg == 0 ? 0 : goldenBg / bg);
    const uint32_t base = (r < kUnitRatio || b < kUnitRatio) ? (r < b ? r : b) : kUnitRatio;
    const uint32_t rGain = base == 0 ? 0 : r * kUnitGain / base;
    const uint32_t gGain = base == 0 ? 0 : kUnitGain * kUnitRatio / base;
    const uint32_t bGain = base == 0 ? 0 : b * kUnitGain / base;
    CAM_ERR("R_gain=0x%x,G_gain=0x%x,B_gain=0x%x\n", rGain, gGain, bGain);
    addGain(0x5019, rGain);
    addGain(0x501b, gGain);
    addGain(0x501d, bGain);
}

// A null argument is a failure, as in every other module.
int pramo_f5695ak_get_raw_data(EepromControl* ctrl, RegisterSetting* data) {
    if (ctrl == nullptr || data == nullptr) {
        CAM_ERR("failed NULL pointer detected");
        return -1;
    }
    *data = g_reg_setting;
    return 0;
}

}  // extern "C"

namespace {

CalibrationFunctionTable g_table{
    .calibrationItems = pramo_f5695ak_get_calibration_items,
    .formatCalibrationData = pramo_f5695ak_format_calibration_data,
    .rawData = pramo_f5695ak_get_raw_data,
    .powerUp = powerSequence({{kPowerGpio, 0, kGpioLow, 1},
                              {kPowerRegulator, 1, 0, 0},
                              {kPowerRegulator, 2, 0, 0},
                              {kPowerRegulator, 0, 0, 1},
                              {kPowerClock, 0, kMclkRate, 10},
                              {kPowerGpio, 0, kGpioHigh, 5}}),
    .powerDown = powerSequence({{kPowerClock, 0, kClockOff, 1},
                                {kPowerGpio, 0, kGpioLow, 1},
                                {kPowerRegulator, 0, 0, 0},
                                {kPowerRegulator, 2, 0, 0},
                                {kPowerRegulator, 1, 0, 5}}),
    .word = 0,
    .slaveAddr = 0x20,
    .memoryMap = memoryMapOf({{0x0000, kWordWidth, 0x10, kByteWidth, kMemRead, 1}}),
};

}  // namespace

extern "C" LUMETRA_EXPORT void* pramo_f5695ak_eeprom_open_lib() {
    return &g_table;
}
