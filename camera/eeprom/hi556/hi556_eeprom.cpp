// EEPROM library of the hi556 module: identity, white balance with the golden module's values,
// focus positions and the lens-shading mesh, decoded from the layout in hi556_layout.h.
#include "camera/calibration_math.h"
#include "camera/camera_log.h"
#include "camera/eeprom_support.h"
#include "camera/eeprom_table.h"
#include "camera/eeprom_util.h"
#include "camera/focus_calibration.h"
#include "hi556_layout.h"

using namespace lumetra;
using namespace lumetra::hi556;

namespace {

// Decodes the module's calibration memory into the control record and queues no sensor writes.
// Each block has a flag byte that selects one of its stored groups, and the group's last byte must
// match a checksum before anything is taken from it. The format step runs the four block readers
// in turn, and three of them note success or failure in global flags. The item query reports those
// flags, so it describes the latest format call, or claims all three blocks before the first one.
constexpr float kWbUnit = 1024.0f;

// The fields follow the order in memory: the module's own three ratios, then the golden module's
// three, two bytes each. Values are kept unscaled, 1024 standing for 1.0.
struct WbData {
    uint16_t rOverGr;
    uint16_t bOverGr;
    uint16_t gbOverGr;
    uint16_t goldenROverGr;
    uint16_t goldenBOverGr;
    uint16_t goldenGbOverGr;
};

// These start at 1 and outlive a call. A reader sets its flag both ways, so a good module after a
// bad one turns the block on again.
uint32_t g_afFlag = 1;
uint32_t g_wbFlag = 1;
uint32_t g_lscFlag = 1;

// The selected group's bytes when its checksum holds, else null (the failure is logged).
const uint8_t* validGroup(const uint8_t* raw, size_t flag, size_t first, size_t size,
                          const char* block) {
    const int group = selectGroup(raw[flag]);
    // A negative result means that the flag byte selects no group, and it must be caught here
    // before it is used as an index below.
    if (group < 0) {
        CAM_ERR("hi556 %s otp data is Empty/Invalid! flag=0x%x", block, raw[flag]);
        return nullptr;
    }
    // Groups of a block lie back to back, so group 1 starts one group size after group 0. The size
    // includes the checksum byte, which is why the sum runs over size - 1 bytes.
    const uint8_t* g = raw + first + size * static_cast<size_t>(group);
    const uint32_t sum = otpChecksum(g, size - 1);
    if (sum != g[size - 1]) {
        CAM_ERR("hi556 %s checksum failed! group=%d check_sum=0x%x, sum=0x%x", block, group,
                g[size - 1], sum);
        return nullptr;
    }
    CAM_LOW("hi556 %s group %d", block, group);
    return g;
}

}  // namespace

extern "C" {
LUMETRA_EXPORT RegisterSetting g_reg_setting;
LUMETRA_EXPORT WbData wb_data;
}

namespace {

// Identity is just logged: a bad group changes no flag and does not keep the other blocks from
// being read.
void readModule(const uint8_t* raw) {
    const uint8_t* m = validGroup(raw, kModuleFlag, kModuleGroup, kModuleGroupSize, "module");
    if (m == nullptr) {
        return;
    }
    CAM_ERR("hi556 module id = %d, date=20%d-%d-%d", m[0], m[2], m[3], m[4]);
    CAM_LOW("calibration version = %d, lens id = %d, vcm id = %d", m[1], m[5], m[6]);
}

void readWhiteBalance(EepromControl* ctrl, const uint8_t* raw) {
    const uint8_t* w = validGroup(raw, kWbFlag, kWbGroup, kWbGroupSize, "awb");
    if (w == nullptr) {
        // Clearing the flag is what tells the framework to leave the block out; wb_data and the
        // control record keep whatever they held.
        g_wbFlag = 0;
        CAM_ERR("read wbdata failed");
        return;
    }
    g_wbFlag = 1;
    // Takes the first 12 bytes of the group. The golden values are kept and logged but do not
    // enter the ratios stored below.
    wb_data = WbData{be16(w), be16(w + 2), be16(w + 4), be16(w + 6), be16(w + 8), be16(w + 10)};
    const float rOverGr = wb_data.rOverGr / kWbUnit;
    const float bOverGr = wb_data.bOverGr / kWbUnit;
    const float gbOverGr = wb_data.gbOverGr / kWbUnit;
    CAM_ERR("hi556 OTP:AWB r_over_gr: %f, b_over_gr: %f, gb_over_gr: %f (golden %d %d %d)", rOverGr,
            bOverGr, gbOverGr, wb_data.goldenROverGr, wb_data.goldenBOverGr,
            wb_data.goldenGbOverGr);
    // The third ratio is passed as Gr over Gb, the inverse of what is stored: 512 gives 0.5 and is
    // passed as 2.0. A stored zero is passed as 1.0 to avoid a division by zero.
    storeRatios(ctrl, rOverGr, bOverGr, gbOverGr == 0.0f ? 1.0f : 1.0f / gbOverGr);
}

void readFocus(EepromControl* ctrl, const uint8_t* raw) {
    const uint8_t* a = validGroup(raw, kAfFlag, kAfGroup, kAfGroupSize, "af");
    if (a == nullptr) {
        g_afFlag = 0;
        return;
    }
    g_afFlag = 1;
    // Infinity comes first in this memory and macro second, so the offsets are swapped to suit the
    // argument order of storeFocus.
    storeFocus(ctrl, be16(a + 2), be16(a));
    CAM_ERR("AF : macro %d infinity %d (no starting DAC set to infinity)", ctrl->macroDac,
            ctrl->infinityDac);
}

// The mesh begins at the first byte of the group, so the pointer from validGroup is passed on
// without an offset.
void readLensShading(EepromControl* ctrl, const uint8_t* raw) {
    const uint8_t* l = validGroup(raw, kLscFlag, kLscGroup, kLscGroupSize, "lsc");
    if (l == nullptr) {
        g_lscFlag = 0;
        return;
    }
    g_lscFlag = 1;
    storeMesh(ctrl, l);
}

}  // namespace

extern "C" {

// Availability follows the last decoding, so a query made before the format step describes the
// previous call. The isOis value in the log is the caller's, since nothing here assigns it.
void hi556_get_calibration_items(EepromControl* ctrl) {
    if (ctrl == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    ctrl->isInsensor = 0;
    ctrl->isAfc = g_afFlag;
    ctrl->isWbc = g_wbFlag;
    ctrl->isLsc = g_lscFlag;
    ctrl->isDpc = 0;
    ctrl->word224 = 0;
    CAM_LOW("is_wbc:%d,is_afc:%d,is_lsc:%d,is_dpc:%d,is_insensor:%d, is_ois:%d", ctrl->isWbc,
            ctrl->isAfc, ctrl->isLsc, ctrl->isDpc, ctrl->isInsensor, ctrl->isOis);
}

// The readers do not depend on each other, and a failed one does not stop the next. A null record
// or buffer returns before any of them runs, so the flags keep their earlier state.
void hi556_format_calibration_data(EepromControl* ctrl) {
    // Nothing is written to the sensor: the setting stays empty.
    resetSetting(g_reg_setting, nullptr, kWordWidth, kByteWidth);
    if (ctrl == nullptr || ctrl->rawData == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    const uint8_t* raw = ctrl->rawData;
    readModule(raw);
    readWhiteBalance(ctrl, raw);
    readFocus(ctrl, raw);
    readLensShading(ctrl, raw);
}

// Needs both the control record and its tuning data, and returns 1 if either is null.
int hi556_eeprom_autofocus_calibration(EepromControl* ctrl) {
    if (ctrl == nullptr || ctrl->afTuning == nullptr) {
        CAM_ERR("failed NULL pointer detected");
        return 1;
    }
    return calibrateFocus(ctrl, {0.6, 2.1, 0.0, "Invalid total_steps count"}).done;
}

}  // extern "C"

namespace {

// There is no raw-data entry, in line with the empty register setting. Power-up keeps the GPIO
// line low until regulators and clock are on, and power-down lowers it first, then stops the clock
// and releases the regulators in reverse order. The order of the memory map matters too: 0x003e is
// set to 0x10 before the read and back to 0x00 after it.
CalibrationFunctionTable g_table{
    .calibrationItems = hi556_get_calibration_items,
    .formatCalibrationData = hi556_format_calibration_data,
    .focusCalibration = hi556_eeprom_autofocus_calibration,
    .whiteBalanceCalibration = eeprom_whitebalance_calibration,
    .lensShadingCalibration = eeprom_lensshading_calibration,
    .powerUp = powerSequence({{kPowerGpio, 0, kGpioLow, 1},
                              {kPowerRegulator, 1, 0, 0},
                              {kPowerRegulator, 2, 0, 0},
                              {kPowerRegulator, 0, 0, 0},
                              {kPowerClock, 0, kMclkRate, 1},
                              {kPowerGpio, 0, kGpioHigh, 1}}),
    .powerDown = powerSequence({{kPowerGpio, 0, kGpioLow, 0},
                                {kPowerClock, 0, kClockOff, 1},
                                {kPowerRegulator, 0, 0, 0},
                                {kPowerRegulator, 2, 0, 0},
                                {kPowerRegulator, 1, 0, 0}}),
    .word = 1,
    .slaveAddr = 0x50,
    .memoryMap = memoryMapOf({{0x0a02, kWordWidth, 0x01, kByteWidth, kMemWrite, 0},
                              {0x0a00, kWordWidth, 0x00, kByteWidth, kMemWrite, 100},
                              {0x0f02, kWordWidth, 0x00, kByteWidth, kMemWrite, 0},
                              {0x011a, kWordWidth, 0x01, kByteWidth, kMemWrite, 0},
                              {0x011b, kWordWidth, 0x09, kByteWidth, kMemWrite, 0},
                              {0x0d04, kWordWidth, 0x01, kByteWidth, kMemWrite, 0},
                              {0x0d00, kWordWidth, 0x07, kByteWidth, kMemWrite, 0},
                              {0x003e, kWordWidth, 0x10, kByteWidth, kMemWrite, 0},
                              {0x0a00, kWordWidth, 0x01, kByteWidth, kMemWrite, 0},
                              {0x0a00, kWordWidth, 0x01, kByteWidth, kMemWrite, 0},
                              {0x010a, kWordWidth, 0x04, kByteWidth, kMemWrite, 0},
                              {0x010b, kWordWidth, 0x01, kByteWidth, kMemWrite, 0},
                              {0x0102, kWordWidth, 0x01, kByteWidth, kMemWrite, 0},
                              {0x0108, kWordWidth, 0x4a, kByteWidth, kMemRead, 0},
                              {0x0a00, kWordWidth, 0x00, kByteWidth, kMemWrite, 100},
                              {0x003e, kWordWidth, 0x00, kByteWidth, kMemWrite, 0},
                              {0x0a00, kWordWidth, 0x01, kByteWidth, kMemWrite, 0}}),
};

}  // namespace

// The caller has to cast the pointer to CalibrationFunctionTable; the table is a global that stays
// owned by the library.
extern "C" LUMETRA_EXPORT void* hi556_eeprom_open_lib() {
    return &g_table;
}
