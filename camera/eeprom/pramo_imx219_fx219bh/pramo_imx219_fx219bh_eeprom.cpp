// EEPROM library of the imx219 fx219bh module: identity, focus positions and white balance from
// the sensor's one-time-programmable pages, and the lens-shading autoload group.
#include <cstring>

#include "camera/calibration_math.h"
#include "camera/camera_log.h"
#include "camera/eeprom_support.h"
#include "camera/eeprom_table.h"
#include "camera/eeprom_util.h"
#include "camera/focus_calibration.h"

using namespace lumetra;

namespace {

// Sensor register addresses of the pages; page 1 repeats the addresses 64 bytes on.
constexpr uint32_t kPageStart = 0x3204;
constexpr uint32_t kPageEnd = 0x3244;
constexpr uint32_t kPageSize = 64;
constexpr uint32_t kModuleFlag = 0x3204;
constexpr uint32_t kModuleGroups = 0x3205;
constexpr uint32_t kModuleGroupSize = 12;
constexpr uint32_t kFocusFlag = 0x321d;
constexpr uint32_t kFocusGroups = 0x321e;
constexpr uint32_t kFocusGroupSize = 7;
constexpr uint32_t kWbFlag = 0x3204;  // page 1
constexpr uint32_t kWbGroups = 0x3205;
constexpr uint32_t kWbGroupSize = 21;
constexpr uint32_t kWbChecksummed = 20;
constexpr uint32_t kLscFlag = 0x3243;
constexpr uint8_t kPramoModuleId = 6;
constexpr float kWbUnit = 512.0f;
constexpr size_t kWriteEntries = kAutoloadWrites;

struct WbData {
    uint16_t rOverGr;
    uint16_t bOverGr;
    uint16_t gbOverGr;
    uint16_t goldenROverGr;
    uint16_t goldenBOverGr;
    uint16_t goldenGbOverGr;
};

uint32_t g_afFlag = 1;
uint32_t g_wbFlag = 1;
RegisterWrite g_writes[kWriteEntries];

}  // namespace

extern "C" {
LUMETRA_EXPORT WbData wb_data;
LUMETRA_EXPORT RegisterSetting g_reg_setting;
}

namespace {

uint8_t otpByte(const uint8_t* raw, uint32_t addr, uint32_t page) {
    if (addr >= kPageEnd || addr < kPageStart) {
        CAM_ERR("addr accessed is overflowed");
        return 0;
    }
    return raw[addr + kPageSize * page - kPageStart];
}

int find_valid_group(uint8_t flag) {
    const int group = selectGroup(flag);
    if (group < 0) {
        CAM_LOW("%s reVal=0x%0x\n", __func__, flag);
    }
    return group;
}

bool readModule(const uint8_t* raw) {
    const int group = find_valid_group(otpByte(raw, kModuleFlag, 0));
    if (group < 0) {
        CAM_ERR("%s Fatal error: Cann't find valid otp data!", __func__);
        return false;
    }
    uint8_t m[10];
    for (uint32_t i = 0; i < sizeof m; ++i) {
        m[i] = otpByte(raw, kModuleGroups + kModuleGroupSize * group + i, 0);
    }
    if (m[0] != kPramoModuleId) {
        CAM_ERR("%s Fatal error: This isn't pramo module!", __func__);
        return false;
    }
    CAM_ERR("imx219 date=20%d/%d/%d", m[2], m[3], m[4]);
    CAM_LOW("module id = %d, calibration version = %d", m[0], m[1]);
    CAM_LOW("lens id = %d, vcm id = %d, driver ic id = %d", m[5], m[6], m[7]);
    CAM_LOW("ir/bg id = %d, color temperature id = %d", m[8], m[9]);
    return true;
}

void readFocus(EepromControl* ctrl, const uint8_t* raw) {
    const int group = find_valid_group(otpByte(raw, kFocusFlag, 0));
    if (group < 0) {
        CAM_ERR("%s Fatal error: Cann't find valid otp data!", __func__);
        g_afFlag = 0;
        return;
    }
    g_afFlag = 1;
    const uint32_t base = kFocusGroups + kFocusGroupSize * group;
    const uint16_t infinity =
        static_cast<uint16_t>(((otpByte(raw, base + 1, 0) << 8) | otpByte(raw, base + 2, 0)) >> 6);
    const uint16_t macro =
        static_cast<uint16_t>(((otpByte(raw, base + 3, 0) << 8) | otpByte(raw, base + 4, 0)) >> 6);
    storeFocus(ctrl, macro, infinity);
    CAM_ERR("AF : macro %d infinity %d (no starting DAC set to infinity)", macro, infinity);
}

void readWhiteBalance(EepromControl* ctrl, const uint8_t* raw) {
    const int group = find_valid_group(otpByte(raw, kWbFlag, 1));
    uint8_t g[kWbGroupSize] = {};
    if (group >= 0) {
        for (uint32_t i = 0; i < kWbGroupSize; ++i) {
            g[i] = otpByte(raw, kWbGroups + kWbGroupSize * group + i, 1);
        }
    }
    const uint32_t sum = otpChecksum(g, kWbChecksummed);
    if (group < 0 || sum != g[kWbChecksummed]) {
        CAM_ERR("awb check sum failed! AWB otp data aren't valid!check_sum=0x%x, sum=0x%x",
                g[kWbChecksummed], sum);
        g_wbFlag = 0;
        return;
    }
    g_wbFlag = 1;
    uint16_t v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = static_cast<uint16_t>((g[2 * i] << 2) | (g[2 * i + 1] >> 6));
    }
    wb_data = WbData{v[0], v[1], v[2], v[3], v[4], v[5]};
    storeRatios(ctrl, v[0] / kWbUnit, v[1] / kWbUnit, v[2] == 0 ? 1.0f : kWbUnit / v[2]);
}

bool readLensShading(const uint8_t* raw) {
    const int group = find_valid_group(otpByte(raw, kLscFlag, 0));
    if (group < 0) {
        CAM_ERR("%s Fatal error: Cann't find valid otp data!", __func__);
        return false;
    }
    setAutoloadGroup(g_reg_setting, kWriteEntries, group);
    return true;
}

}  // namespace

extern "C" {

void pramo_imx219_fx219bh_get_calibration_items(EepromControl* ctrl) {
    if (ctrl == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    ctrl->isInsensor = 1;
    ctrl->isAfc = g_afFlag;
    ctrl->isWbc = g_wbFlag;
    ctrl->isLsc = 0;
    ctrl->isDpc = 0;
    ctrl->word224 = 0;
    CAM_LOW("daruk is_wbc:%d,is_afc:%d,is_lsc:%d,is_dpc:%d,is_insensor:%d, is_ois:%d\n",
            ctrl->isWbc, ctrl->isAfc, ctrl->isLsc, ctrl->isDpc, ctrl->isInsensor, ctrl->isOis);
}

void pramo_imx219_fx219bh_format_calibration_data(EepromControl* ctrl) {
    resetSetting(g_reg_setting, g_writes, kWordWidth, kByteWidth);
    if (ctrl == nullptr || ctrl->rawData == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    const uint8_t* raw = ctrl->rawData;
    if (!readModule(raw)) {
        CAM_ERR("%s format calibration data failed!", __func__);
        return;
    }
    readFocus(ctrl, raw);
    readWhiteBalance(ctrl, raw);
    readLensShading(raw);
}

int pramo_imx219_fx219bh_autofocus_calibration(EepromControl* ctrl) {
    if (ctrl == nullptr) {
        CAM_ERR("failed NULL pointer detected e_ctrl");
        return 0;
    }
    if (ctrl->afTuning == nullptr) {
        CAM_ERR("failed NULL pointer detected ectrl->eeprom_afchroma.af_driver_ptr");
        return 0;
    }
    const FocusResult r = calibrateFocus(ctrl, {0.31, 1.57, 1.26, "Invalid total_steps count"});
    if (r.done) {
        CAM_LOW("imx219_fx219bh initial_code=%d,new_step_bound=%u", r.initialCode, r.range);
        CAM_LOW("initial code %d, adjusted code_per_step: %u, qvalue: %u", r.initialCode,
                r.codePerStep, r.qValue);
    }
    return r.done;
}

int pramo_imx219_fx219bh_get_raw_data(EepromControl* ctrl, RegisterSetting* data) {
    if (ctrl == nullptr) {
        CAM_ERR("failed NULL pointer detected: e_ctrl : ");
        return -1;
    }
    if (data == nullptr) {
        CAM_ERR("failed NULL pointer detected: data : ");
        return -1;
    }
    *data = g_reg_setting;
    return 0;
}

}  // extern "C"

namespace {

CalibrationFunctionTable g_table{
    .calibrationItems = pramo_imx219_fx219bh_get_calibration_items,
    .formatCalibrationData = pramo_imx219_fx219bh_format_calibration_data,
    .focusCalibration = pramo_imx219_fx219bh_autofocus_calibration,
    .whiteBalanceCalibration = eeprom_whitebalance_calibration,
    .rawData = pramo_imx219_fx219bh_get_raw_data,
    .powerUp = imx219ModulePowerUp(),
    .powerDown = imx219ModulePowerDown(),
    .word = 0,
    .slaveAddr = 0x20,
    .memoryMap = memoryMapOf({{kPageStart, kWordWidth, 0x40, kByteWidth, kMemRead, 1}}),
};

}  // namespace

extern "C" LUMETRA_EXPORT void* pramo_imx219_fx219bh_eeprom_open_lib() {
    return &g_table;
}
