// Pieces every EEPROM library shares: building its exported register setting and storing
// white-balance ratios in the control record.
#pragma once

#include <cstddef>
#include <cstdint>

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
