// EEPROM library of the imx219 l219a00 module: identity and white balance from the selected
// one-time-programmable page, and the lens-shading autoload group.
#include "camera/calibration_math.h"
#include "camera/camera_log.h"
#include "camera/eeprom_support.h"
#include "camera/eeprom_table.h"
#include "camera/eeprom_util.h"

using namespace lumetra;

namespace {

// Turns the module's one-time-programmable bytes into white-balance ratios for the control record
// and register writes for the sensor. The format step picks a page for identity and ratios, then
// picks a lens-shading group by separate flags and queues the writes for it. Both outcomes stay in
// globals: the raw-data call copies g_reg_setting and the item query reports g_wbFlag, so they
// reflect the latest format call, or the initial values before one.
constexpr size_t kPageSize = 64;
constexpr size_t kPage0Flag = 0;
constexpr size_t kPage1Flag = 64;
constexpr size_t kModuleInfo = 1;
constexpr size_t kWhiteBalance = 25;
constexpr size_t kLscFlag0 = 383;
constexpr size_t kLscFlag1 = 639;
constexpr float kWbUnit = 1024.0f;
constexpr size_t kWriteEntries = kAutoloadWrites;

uint32_t g_wbFlag = 1;
RegisterWrite g_writes[kWriteEntries];

// The top two bits must read 01: 0x40 passes, while 0x00, 0x80 and 0xc0 fail.
bool validFlag(uint8_t flag) {
    return flag >= 0x40 && flag <= 0x7f;
}

}  // namespace

extern "C" {
LUMETRA_EXPORT RegisterSetting g_reg_setting;

void delsa_imx219_l219a00_get_calibration_items(EepromControl* ctrl) {
    if (ctrl == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    ctrl->isInsensor = 1;
    ctrl->isWbc = g_wbFlag;
    ctrl->isAfc = 0;
    ctrl->isLsc = 0;
    ctrl->isDpc = 0;
    ctrl->word224 = 0;
    CAM_ERR("is_wbc:%d,is_afc:%d,is_lsc:%d,is_dpc:%d,is_insensor:%d, is_ois:%d", ctrl->isWbc,
            ctrl->isAfc, ctrl->isLsc, ctrl->isDpc, ctrl->isInsensor, ctrl->isOis);
}

void delsa_imx219_l219a00_format_calibration_data(EepromControl* ctrl) {
    // The reset precedes the null check, so a call that fails early does not leave an earlier
    // call's writes to be handed out.
    resetSetting(g_reg_setting, g_writes, kWordWidth, kByteWidth);
    if (ctrl == nullptr || ctrl->rawData == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    const uint8_t* raw = ctrl->rawData;
    size_t page;
    // Page 1 is tested first and wins when both pages are marked. Its identity bytes start at 65
    // and its ratios at 89.
    if (flagBitsSet(raw[kPage1Flag], 4)) {
        page = 1;
    } else if (validFlag(raw[kPage0Flag])) {
        page = 0;
    } else {
        g_wbFlag = 0;
        CAM_ERR("This isn't delsa's module!");
        return;
    }
    g_wbFlag = 1;
    const uint8_t* m = raw + kPageSize * page + kModuleInfo;
    CAM_ERR("delsa_imx219_l219a00 date=20%d-%d-%d", m[1], m[2], m[3]);
    CAM_LOW("module id = %d, lens id = %d", m[0], m[4]);
    CAM_LOW("vcm id = %d, driver ic id = %d, color temperature id = %d", m[5], m[6], m[7]);

    const uint8_t* wb = raw + kPageSize * page + kWhiteBalance;
    const float rOverGr = be16(wb) / kWbUnit;
    const float bOverGr = be16(wb + 2) / kWbUnit;
    const float gbOverGr = be16(wb + 4) / kWbUnit;
    CAM_ERR("%s OTP:AWB:D65 awb_r_over_gr: %f,awb_b_over_gr: %f,awb_gb_over_gr: %f", __func__,
            rOverGr, bOverGr, gbOverGr);
    // The memory holds Gb over Gr, but the third ratio is passed inverted: a stored 2048 gives 2.0
    // and is passed as 0.5. Zero has no inverse, so 1.0 stands in.
    storeRatios(ctrl, rOverGr, bOverGr, gbOverGr == 0.0f ? 1.0f : 1.0f / gbOverGr);

    int group;
    // These flags have fixed positions that do not move with the page, so group and page may
    // differ. If neither is valid, the ratios stored above remain.
    if (validFlag(raw[kLscFlag0])) {
        group = 0;
    } else if (validFlag(raw[kLscFlag1])) {
        group = 1;
    } else {
        CAM_ERR("%s Fatal error: Cann't find valid otp data!", __func__);
        return;
    }
    setAutoloadGroup(g_reg_setting, kWriteEntries, group);
}

int delsa_imx219_l219a00_get_raw_data(EepromControl* ctrl, RegisterSetting* data) {
    if (ctrl == nullptr || data == nullptr) {
        CAM_ERR("failed Null pointer");
        return -1;
    }
    *data = g_reg_setting;
    return 0;
}

}  // extern "C"

namespace {

CalibrationFunctionTable g_table{
    .calibrationItems = delsa_imx219_l219a00_get_calibration_items,
    .formatCalibrationData = delsa_imx219_l219a00_format_calibration_data,
    .whiteBalanceCalibration = eeprom_whitebalance_calibration,
    .rawData = delsa_imx219_l219a00_get_raw_data,
    .powerUp = imx219ModulePowerUp(),
    .powerDown = imx219ModulePowerDown(),
    .word = 0,
    .slaveAddr = 0x20,
    .memoryMap = memoryMapOf({{0x3204, kWordWidth, 0x40, kByteWidth, kMemRead, 1}}),
};

}  // namespace

extern "C" LUMETRA_EXPORT void* delsa_imx219_l219a00_eeprom_open_lib() {
    return &g_table;
}
