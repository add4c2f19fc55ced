// The calibration function table that every EEPROM library returns from its open function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "camera/eeprom_control.h"
#include "camera/power_sequence.h"
#include "camera/register_setting.h"

extern "C" {

typedef void (*EepromItemsFn)(lumetra::EepromControl* ctrl);
typedef void (*EepromFormatFn)(lumetra::EepromControl* ctrl);
typedef int (*EepromFocusFn)(lumetra::EepromControl* ctrl);
typedef void (*EepromApplyFn)(lumetra::EepromControl* ctrl);
typedef int (*EepromRawDataFn)(lumetra::EepromControl* ctrl, RegisterSetting* out);

}  // extern "C"

namespace lumetra {

enum MemoryOperation : uint32_t { kMemWrite = 0, kMemRead = 2, kMemReadBlock = 3 };

struct MemoryMapEntry {
    uint32_t regAddr;
    uint32_t addrType;
    uint32_t data;
    uint32_t dataType;
    uint32_t operation;
    uint32_t delay;
};
static_assert(sizeof(MemoryMapEntry) == 24);

constexpr size_t kMemoryMapEntries = 80;
struct MemoryMap {
    MemoryMapEntry entries[kMemoryMapEntries];
    uint32_t count;

    void add(uint32_t addr, uint32_t addrType, uint32_t data, uint32_t dataType, uint32_t op,
             uint32_t delay) {
        if (count < kMemoryMapEntries) {
            entries[count++] = MemoryMapEntry{addr, addrType, data, dataType, op, delay};
        }
    }
};
static_assert(sizeof(MemoryMap) == 1924);

struct CalibrationFunctionTable {
    // A module names the slots it fills; the others stay empty.
    EepromItemsFn calibrationItems = nullptr;
    EepromFormatFn formatCalibrationData = nullptr;
    EepromFocusFn focusCalibration = nullptr;
    EepromApplyFn whiteBalanceCalibration = nullptr;
    EepromApplyFn lensShadingCalibration = nullptr;
    EepromRawDataFn rawData = nullptr;
    void* empty[2] = {};
    PowerSequence powerUp;
    PowerSequence powerDown;
    uint32_t word;
    uint32_t slaveAddr;
    MemoryMap memoryMap;
};
#if UINTPTR_MAX == 0xffffffffu
static_assert(offsetof(CalibrationFunctionTable, powerUp) == 32);
static_assert(offsetof(CalibrationFunctionTable, powerDown) == 228);
static_assert(offsetof(CalibrationFunctionTable, word) == 424);
static_assert(offsetof(CalibrationFunctionTable, slaveAddr) == 428);
static_assert(offsetof(CalibrationFunctionTable, memoryMap) == 432);
static_assert(sizeof(CalibrationFunctionTable) == 2356);
#endif

// A module's memory map, written as its table of operations in order.
inline MemoryMap memoryMapOf(std::initializer_list<MemoryMapEntry> operations) {
    MemoryMap m{};
    for (const MemoryMapEntry& e : operations) {
        m.add(e.regAddr, e.addrType, e.data, e.dataType, e.operation, e.delay);
    }
    return m;
}

// Both imx219 modules are powered the same way.
inline PowerSequence imx219ModulePowerUp() {
    return powerSequence({{kPowerGpio, 0, kGpioLow, 1},
                          {kPowerRegulator, 1, 0, 0},
                          {kPowerRegulator, 2, 0, 0},
                          {kPowerRegulator, 0, 0, 1},
                          {kPowerRegulator, 3, 0, 1},
                          {kPowerClock, 0, kMclkRate, 10},
                          {kPowerGpio, 0, kGpioHigh, 5}});
}
inline PowerSequence imx219ModulePowerDown() {
    return powerSequence({{kPowerClock, 0, kClockOff, 5},
                          {kPowerGpio, 0, kGpioLow, 0},
                          {kPowerRegulator, 3, 0, 0},
                          {kPowerRegulator, 0, 0, 0},
                          {kPowerRegulator, 2, 0, 0},
                          {kPowerRegulator, 1, 0, 0}});
}

}  // namespace lumetra
