// Register writes and settings shared by the sensor and EEPROM libraries and the camera framework.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct RegisterWrite {
    uint16_t regAddr;
    uint16_t regData;
    uint32_t delay;
};
static_assert(sizeof(RegisterWrite) == 8);

// Points at entries the owner keeps; crosses the library boundary as is.
struct RegisterSetting {
    RegisterWrite* regSetting;
    uint16_t size;
    uint32_t addrType;
    uint32_t dataType;
    uint16_t delay;
};
#if UINTPTR_MAX == 0xffffffffu
static_assert(sizeof(RegisterSetting) == 20);
static_assert(offsetof(RegisterSetting, size) == 4);
static_assert(offsetof(RegisterSetting, addrType) == 8);
static_assert(offsetof(RegisterSetting, dataType) == 12);
static_assert(offsetof(RegisterSetting, delay) == 16);
#endif

}  // extern "C"

namespace lumetra {

// Register address and data widths.
constexpr uint32_t kByteWidth = 1;
constexpr uint32_t kWordWidth = 2;

// A setting stored inline in a record: the entries end at the first all-zero one.
template <size_t N>
struct RegisterArray {
    static constexpr size_t kCapacity = N;
    RegisterWrite regSetting[N];
    uint16_t size;
    uint32_t addrType;
    uint32_t dataType;
    uint16_t delay;
};

constexpr size_t kSettingEntries = 100;
constexpr size_t kLargeSettingEntries = 2048;
using SettingArray = RegisterArray<kSettingEntries>;
using LargeSettingArray = RegisterArray<kLargeSettingEntries>;
static_assert(sizeof(SettingArray) == 816);
static_assert(sizeof(LargeSettingArray) == 16400);
static_assert(offsetof(SettingArray, size) == 800);
static_assert(offsetof(SettingArray, addrType) == 804);
static_assert(offsetof(SettingArray, dataType) == 808);
static_assert(offsetof(SettingArray, delay) == 812);

// Fills the next write of a caller's setting, leaving its delay field as the caller set it.
inline void putWrite(RegisterSetting* s, uint16_t addr, uint32_t data) {
    s->regSetting[s->size].regAddr = addr;
    s->regSetting[s->size].regData = static_cast<uint16_t>(data & 0xffff);
    ++s->size;
}

// A filled setting's address and data widths; the framework waits no time after it.
inline void setWidths(RegisterSetting* s, uint32_t addrType, uint32_t dataType) {
    s->addrType = addrType;
    s->dataType = dataType;
    s->delay = 0;
}

// Appends one write to an inline array; writes beyond the capacity are dropped.
template <size_t N>
bool appendWrite(RegisterArray<N>& array, size_t& used, uint16_t addr, uint16_t data,
                 uint32_t delay = 0) {
    if (used >= N) {
        return false;
    }
    array.regSetting[used++] = RegisterWrite{addr, data, delay};
    return true;
}

}  // namespace lumetra
