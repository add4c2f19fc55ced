// Layout of the hi556 module's calibration bytes. The module maker's layout is not known to us;
// this one is ours, built like the other modules': a flag byte per block selects one of two
// groups, and every group ends with its checksum (sum of its bytes modulo 255, plus 1).
#pragma once

#include <cstddef>

#include "camera/eeprom_control.h"

namespace lumetra::hi556 {

constexpr size_t kGroups = 2;

// Module: id, calibration version, year, month, day, lens id, actuator id, checksum.
constexpr size_t kModuleFlag = 0x000;
constexpr size_t kModuleGroup = 0x001;
constexpr size_t kModuleGroupSize = 8;

// White balance: r/gr, b/gr, gb/gr, then the golden module's r/gr, b/gr, gb/gr; each 16-bit,
// high byte first, in units of 1/1024; checksum.
constexpr size_t kWbFlag = 0x011;
constexpr size_t kWbGroup = 0x012;
constexpr size_t kWbGroupSize = 13;

// Focus: infinity high, low, macro high, low; checksum.
constexpr size_t kAfFlag = 0x02c;
constexpr size_t kAfGroup = 0x02d;
constexpr size_t kAfGroupSize = 5;

// Lens shading: 221 mesh points of R, Gr, Gb, B, each 16-bit high byte first; checksum.
constexpr size_t kLscFlag = 0x037;
constexpr size_t kLscGroup = 0x038;
constexpr size_t kLscGroupSize = kMeshSize * 8 + 1;

constexpr size_t kLayoutSize = kLscGroup + kGroups * kLscGroupSize;
static_assert(kModuleGroup + kGroups * kModuleGroupSize == kWbFlag);
static_assert(kWbGroup + kGroups * kWbGroupSize == kAfFlag);
static_assert(kAfGroup + kGroups * kAfGroupSize == kLscFlag);
static_assert(kLayoutSize == 3594);

}  // namespace lumetra::hi556
