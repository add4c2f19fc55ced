#include "eeprom_view.h"

#include <ostream>

namespace camd::eeprom {

std::ostream& operator<<(std::ostream& os, const MemoryOp& m) {
    return os << "{0x" << std::hex << m.addr << std::dec << " aw" << m.addrType << " data 0x"
              << std::hex << m.data << std::dec << " dw" << m.dataType << " op" << m.operation
              << " d" << m.delay << "}";
}

std::vector<MemoryOp> readMemoryMap(const View& t) {
    std::vector<MemoryOp> out;
    const uint32_t n = t.u32(kMemoryMapCount);
    for (size_t i = 0; i < n && i < kMemoryMapEntries; ++i) {
        const size_t e = kMemoryMap + 24 * i;
        out.push_back(
            {t.u32(e), t.u32(e + 4), t.u32(e + 8), t.u32(e + 12), t.u32(e + 16), t.u32(e + 20)});
    }
    return out;
}

Control::Control() : storage_(new uint64_t[(kControlSize + 7) / 8]()) {}

void Control::setRaw(std::vector<uint8_t> raw) {
    raw_ = std::move(raw);
    uint8_t* p = raw_.data();
    std::memcpy(bytes() + kRawPointer, &p, sizeof p);
}

void Control::setTuning(void* tuning) {
    std::memcpy(bytes() + kTuningPointer, &tuning, sizeof tuning);
}

Module::Module(const std::string& path, const char* entry)
    : lib(path), table(lib.callEntry(entry)) {}

namespace {
extern "C" {
using VoidSlot = void (*)(lumetra::EepromControl*);
using FocusSlot = int (*)(lumetra::EepromControl*);
using RawDataSlot = int (*)(lumetra::EepromControl*, RegisterSetting*);
}
lumetra::EepromControl* asControl(void* p) {
    return static_cast<lumetra::EepromControl*>(p);
}
}  // namespace

void callVoidSlot(const Module& m, size_t s, void* control) {
    reinterpret_cast<VoidSlot>(m.slotFn(s))(asControl(control));
}

int callFocus(const Module& m, void* control) {
    return reinterpret_cast<FocusSlot>(m.slotFn(kFocus))(asControl(control));
}

int callRawData(const Module& m, void* control, void* out) {
    return reinterpret_cast<RawDataSlot>(m.slotFn(kRawData))(asControl(control),
                                                             static_cast<RegisterSetting*>(out));
}

RunResult runCalibration(const Module& m, Control& c) {
    RunResult r;
    for (size_t s = 0; s < 6; ++s) {
        if (m.slotFn(s) == nullptr) {
            continue;
        }
        r.ran[s] = true;
        if (s == kFocus) {
            r.focus = callFocus(m, c.record());
        } else if (s == kRawData) {
            r.raw = callRawData(m, c.record(), r.out.record());
        } else {
            callVoidSlot(m, s, c.record());
        }
    }
    return r;
}

}  // namespace camd::eeprom
