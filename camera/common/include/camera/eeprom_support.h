// Pieces every EEPROM library shares: building its exported register setting and storing
// white-balance ratios in the control record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/calibration_math.h"
#include "camera/eeprom_control.h"
#include "camera/register_setting.h"

#define LUMETRA_EXPORT __attribute__((visibility("default")))

namespace lumetra {

inline void resetSetting(RegisterSetting& s, RegisterWrite* array, uint32_t addrType,
                         uint32_t dataType) {
    s.regSetting = array;
    s.size = 0;
    s.addrType = addrType;
    s.dataType = dataType;
    s.delay = 0;
}

// Writes beyond the array are refused; the caller logs what was dropped.
inline bool appendSetting(RegisterSetting& s, size_t capacity, uint16_t addr, uint16_t data) {
    if (s.size >= capacity) {
        return false;
    }
    s.regSetting[s.size++] = RegisterWrite{addr, data, 0};
    return true;
}

inline void storeRatios(EepromControl* ctrl, float rOverG, float bOverG, float grOverGb) {
    for (size_t i = 0; i < kRatioSlots; ++i) {
        ctrl->rOverG[i] = rOverG;
        ctrl->bOverG[i] = bOverG;
    }
    ctrl->grOverGb = grOverGb;
}

inline void storeFocus(EepromControl* ctrl, uint16_t macro, uint16_t infinity) {
    ctrl->macroDac = macro;
    ctrl->infinityDac = infinity;
    ctrl->startingDac = infinity;
}

inline void setMeshSizes(EepromControl* ctrl) {
    for (LensShadingTable& t : ctrl->lsc) {
        t.meshSize = static_cast<uint16_t>(kMeshSize);
    }
}

// The mesh as the modules store it: a point after the other, R, Gr, Gb and B high byte first.
// One mesh serves every light.
inline void storeMesh(EepromControl* ctrl, const uint8_t* mesh) {
    setMeshSizes(ctrl);
    for (size_t k = 0; k < kMeshSize; ++k) {
        const uint8_t* p = mesh + 8 * k;
        for (LensShadingTable& t : ctrl->lsc) {
            t.r[k] = be16(p);
            t.gr[k] = be16(p + 2);
            t.gb[k] = be16(p + 4);
            t.b[k] = be16(p + 6);
        }
    }
}

// The lens-shading autoload writes that select the sensor's stored shading group.
inline void setAutoloadGroup(RegisterSetting& s, size_t capacity, int group) {
    appendSetting(s, capacity, 0x0190, 0x01);
    appendSetting(s, capacity, 0x0191, 0x00);
    appendSetting(s, capacity, 0x0192, group == 1 ? 0x02 : 0x00);
    appendSetting(s, capacity, 0x0193, 0x00);
    appendSetting(s, capacity, 0x01a4, 0x03);
}
constexpr size_t kAutoloadWrites = 5;

}  // namespace lumetra
