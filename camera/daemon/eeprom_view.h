// The daemon's side of an EEPROM library: the calibration function table read by offsets, the
// framework's control record and actuator tuning record, and the calibration run.
#pragma once

#include <memory>

#include "daemon.h"

namespace camd::eeprom {

// Calibration function table.
constexpr size_t kSlots = 8;
constexpr size_t slot(size_t i) {
    return i * kPtr;
}
constexpr size_t kItems = 0, kFormat = 1, kFocus = 2, kWhiteBalance = 3, kLensShading = 4,
                 kRawData = 5;
constexpr size_t kPowerUp = kSlots * kPtr;
constexpr size_t kPowerDown = kPowerUp + 196;
constexpr size_t kWord = kPowerDown + 196;
constexpr size_t kSlave = kWord + 4;
constexpr size_t kMemoryMap = kSlave + 4;
constexpr size_t kMemoryMapEntries = 80;
constexpr size_t kMemoryMapCount = kMemoryMap + kMemoryMapEntries * 24;
constexpr size_t kTableEnd = kMemoryMapCount + 4;
static_assert(kPtr != 4 || kTableEnd == 2356);

struct MemoryOp {
    uint32_t addr, addrType, data, dataType, operation, delay;
    bool operator==(const MemoryOp& o) const {
        return addr == o.addr && addrType == o.addrType && data == o.data &&
               dataType == o.dataType && operation == o.operation && delay == o.delay;
    }
};
std::ostream& operator<<(std::ostream& os, const MemoryOp& m);
std::vector<MemoryOp> readMemoryMap(const View& table);

// Control record positions (the tuning pointer moves to 192 in 64-bit builds, where 188 is not
// pointer-aligned).
constexpr size_t kRawPointer = 40;
constexpr size_t kTuningPointer = kPtr == 4 ? 188 : 192;
constexpr size_t kIsInsensor = 200, kIsAfc = 204, kIsWbc = 208, kIsLsc = 212, kIsDpc = 216,
                 kIsOis = 220, kWord224 = 224;
constexpr size_t kROverG = 256, kBOverG = 320, kGrOverGb = 384;
constexpr size_t kMacro = 388, kInfinity = 390, kStarting = 392;
constexpr size_t kLsc = 404, kLscTableSize = 3540, kMeshPoints = 221;
constexpr size_t kSensorRevision = 76300;
constexpr size_t kControlSize = 76304;

class Control {
  public:
    Control();
    void* record() { return storage_.get(); }
    View view() const { return View(storage_.get()); }
    void setRaw(std::vector<uint8_t> raw);
    void setTuning(void* tuning);
    void set32(size_t offset, uint32_t v) { std::memcpy(bytes() + offset, &v, 4); }
    void setFloat(size_t offset, float v) { std::memcpy(bytes() + offset, &v, 4); }
    void set16(size_t offset, uint16_t v) { std::memcpy(bytes() + offset, &v, 2); }
    uint32_t u32(size_t o) const { return view().u32(o); }
    uint16_t u16(size_t o) const { return view().u16(o); }
    float f32(size_t o) const { return view().f32(o); }
    // Lens-shading table t (0-3): mesh size, and channel c (0 R, 1 Gr, 2 Gb, 3 B) point k.
    uint16_t meshSize(size_t t) const { return u16(kLsc + t * kLscTableSize); }
    float mesh(size_t t, size_t c, size_t k) const {
        return f32(kLsc + t * kLscTableSize + 4 + (c * kMeshPoints + k) * 4);
    }

  private:
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(storage_.get()); }
    std::unique_ptr<uint64_t[]> storage_;
    std::vector<uint8_t> raw_;
};

// The actuator tuning record: its fields overlap the region table, so they go by offset.
class Tuning {
  public:
    Tuning() : bytes_(0x2000, 0) {}
    void* record() { return bytes_.data(); }
    void setStepBound(size_t region, uint16_t v) { set16(0x1800 + 12 * region, v); }
    void setLastRegion(uint16_t v) { set16(0x180a, v); }
    void setReferenceBound(uint16_t v) { set16(0x180e, v); }
    void setQValue(uint32_t v) { std::memcpy(&bytes_[0x1814], &v, 4); }
    // The actuator's step range: region `last` ends at `bound`, counted from `reference`.
    void setSteps(uint16_t last, uint16_t bound, uint16_t reference, uint32_t q) {
        setLastRegion(last);
        setStepBound(last, bound);
        setReferenceBound(reference);
        setQValue(q);
    }
    void setInitialCode(uint16_t v) { set16(0x1808, v); }
    void setCodePerStep(uint16_t v) { set16(0x1810, v); }
    uint16_t initialCode() const { return View(bytes_.data()).u16(0x1808); }
    uint16_t codePerStep() const { return View(bytes_.data()).u16(0x1810); }

  private:
    void set16(size_t o, uint16_t v) { std::memcpy(&bytes_[o], &v, 2); }
    std::vector<uint8_t> bytes_;
};

// An EEPROM library opened through its entry.
struct Module {
    Module(const std::string& path, const char* entry);
    Library lib;
    const void* table;
    View view() const { return View(table); }
    void* slotFn(size_t i) const { return view().ptr(slot(i)); }
};

// What a calibration run did: the framework calls the set slots in table order.
struct RunResult {
    bool ran[6] = {};
    int focus = -100;
    int raw = -100;
    OutSetting out;
};
RunResult runCalibration(const Module& m, Control& c);

// Individual slots, with the framework's view of their signatures.
void callVoidSlot(const Module& m, size_t slot, void* control);
int callFocus(const Module& m, void* control);
int callRawData(const Module& m, void* control, void* out);

}  // namespace camd::eeprom
