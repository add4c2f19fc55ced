// Stand-in for the framework's EEPROM utility library: "applying" a calibration records what the
// framework would hand to the image pipeline, so tests can see what the EEPROM library produced.
#include "camera/eeprom_util.h"

#include <cstring>

namespace {

lumetra::standin::AppliedWhiteBalance g_wb;
lumetra::standin::AppliedLensShading g_lsc;

}  // namespace

#define EXPORT __attribute__((visibility("default")))

extern "C" EXPORT void eeprom_whitebalance_calibration(lumetra::EepromControl* ctrl) {
    if (ctrl == nullptr) {
        return;
    }
    ++g_wb.calls;
    std::memcpy(g_wb.rOverG, ctrl->rOverG, sizeof g_wb.rOverG);
    std::memcpy(g_wb.bOverG, ctrl->bOverG, sizeof g_wb.bOverG);
    g_wb.grOverGb = ctrl->grOverGb;
}

extern "C" EXPORT void eeprom_lensshading_calibration(lumetra::EepromControl* ctrl) {
    if (ctrl == nullptr) {
        return;
    }
    ++g_lsc.calls;
    std::memcpy(g_lsc.tables, ctrl->lsc, sizeof g_lsc.tables);
}

namespace lumetra::standin {

EXPORT const AppliedWhiteBalance& appliedWhiteBalance() {
    return g_wb;
}
EXPORT const AppliedLensShading& appliedLensShading() {
    return g_lsc;
}
EXPORT void resetApplied() {
    std::memset(&g_wb, 0, sizeof g_wb);
    std::memset(&g_lsc, 0, sizeof g_lsc);
}

}  // namespace lumetra::standin
