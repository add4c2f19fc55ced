// The camera framework's EEPROM control record and actuator tuning record, as far as the EEPROM
// libraries use them. Every other byte belongs to the framework.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumetra {

constexpr size_t kRatioSlots = 16;
constexpr size_t kMeshRows = 13;
constexpr size_t kMeshColumns = 17;
constexpr size_t kMeshSize = kMeshRows * kMeshColumns;  // 221
constexpr size_t kLightTables = 4;

struct LensShadingTable {
    uint16_t meshSize;
    uint8_t reserved[2];
    float r[kMeshSize];
    float gr[kMeshSize];
    float gb[kMeshSize];
    float b[kMeshSize];
};
static_assert(sizeof(LensShadingTable) == 3540);

// In 64-bit builds the tuning pointer moves to the next 8-byte boundary (192); everything from
// the flags on keeps its place.
constexpr size_t kTuningPointerOffset = sizeof(void*) == 4 ? 188 : 192;

struct EepromControl {
    uint8_t reserved0[40];
    uint8_t* rawData;
    uint8_t reserved1[kTuningPointerOffset - 40 - sizeof(uint8_t*)];
    uint8_t* afTuning;
    uint8_t reserved2[200 - kTuningPointerOffset - sizeof(uint8_t*)];
    uint32_t isInsensor;
    uint32_t isAfc;
    uint32_t isWbc;
    uint32_t isLsc;
    uint32_t isDpc;
    uint32_t isOis;
    uint32_t word224;
    uint8_t reserved228[256 - 228];
    float rOverG[kRatioSlots];
    float bOverG[kRatioSlots];
    float grOverGb;
    uint16_t macroDac;
    uint16_t infinityDac;
    uint16_t startingDac;
    uint8_t reserved394[404 - 394];
    LensShadingTable lsc[kLightTables];
    uint8_t reserved14564[76300 - 14564];
    uint32_t sensorRevision;
};
static_assert(offsetof(EepromControl, rawData) == 40);
static_assert(offsetof(EepromControl, afTuning) == kTuningPointerOffset);
static_assert(offsetof(EepromControl, isInsensor) == 200);
static_assert(offsetof(EepromControl, isAfc) == 204);
static_assert(offsetof(EepromControl, isWbc) == 208);
static_assert(offsetof(EepromControl, isLsc) == 212);
static_assert(offsetof(EepromControl, isDpc) == 216);
static_assert(offsetof(EepromControl, isOis) == 220);
static_assert(offsetof(EepromControl, word224) == 224);
static_assert(offsetof(EepromControl, rOverG) == 256);
static_assert(offsetof(EepromControl, bOverG) == 320);
static_assert(offsetof(EepromControl, grOverGb) == 384);
static_assert(offsetof(EepromControl, macroDac) == 388);
static_assert(offsetof(EepromControl, infinityDac) == 390);
static_assert(offsetof(EepromControl, startingDac) == 392);
static_assert(offsetof(EepromControl, lsc) == 404);
static_assert(offsetof(EepromControl, sensorRevision) == 76300);

// The actuator tuning record's fields overlap the region table, so they are reached by offset.
namespace af_tuning {
constexpr size_t kRegionTable = 0x1800;
constexpr size_t kRegionEntrySize = 12;
constexpr size_t kInitialCode = 0x1808;
constexpr size_t kLastRegionIndex = 0x180a;
constexpr size_t kReferenceStepBound = 0x180e;
constexpr size_t kCodePerStep = 0x1810;
constexpr size_t kQValue = 0x1814;

inline uint16_t read16(const uint8_t* tuning, size_t offset) {
    uint16_t v;
    std::memcpy(&v, tuning + offset, sizeof v);
    return v;
}
inline uint32_t read32(const uint8_t* tuning, size_t offset) {
    uint32_t v;
    std::memcpy(&v, tuning + offset, sizeof v);
    return v;
}
inline void write16(uint8_t* tuning, size_t offset, uint16_t v) {
    std::memcpy(tuning + offset, &v, sizeof v);
}
inline uint16_t regionStepBound(const uint8_t* tuning, size_t region) {
    return read16(tuning, kRegionTable + region * kRegionEntrySize);
}
}  // namespace af_tuning

}  // namespace lumetra
