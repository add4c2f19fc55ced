// Runs one EEPROM library's calibration steps, in the framework's order, over random calibration
// bytes laid out to the module's full size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camera/eeprom_table.h"
#include "camera/standin_platform.h"

extern "C" void* FUZZ_OPEN_LIB();

namespace {

struct Framework {
    lumetra::EepromControl control{};
    std::vector<uint8_t> raw = std::vector<uint8_t>(FUZZ_RAW_SIZE);
    std::vector<uint8_t> tuning = std::vector<uint8_t>(0x2000);
    RegisterSetting out{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Framework* fw = new Framework;
    static const auto* table =
        static_cast<const lumetra::CalibrationFunctionTable*>(FUZZ_OPEN_LIB());
    std::memset(fw->raw.data(), 0, fw->raw.size());
    std::memcpy(fw->raw.data(), data, size < fw->raw.size() ? size : fw->raw.size());
    std::memset(&fw->control, 0, sizeof fw->control);
    std::memset(fw->tuning.data(), 0, fw->tuning.size());
    // A sane actuator: last region 2 at step bound 40, Q value 1.
    fw->tuning[0x180a] = 2;
    fw->tuning[0x1800 + 24] = 40;
    fw->tuning[0x1814] = 1;
    fw->control.rawData = fw->raw.data();
    fw->control.afTuning = fw->tuning.data();

    if (table->calibrationItems)
        table->calibrationItems(&fw->control);
    if (table->formatCalibrationData)
        table->formatCalibrationData(&fw->control);
    if (table->focusCalibration)
        table->focusCalibration(&fw->control);
    if (table->whiteBalanceCalibration)
        table->whiteBalanceCalibration(&fw->control);
    if (table->lensShadingCalibration)
        table->lensShadingCalibration(&fw->control);
    if (table->rawData && table->rawData(&fw->control, &fw->out) == 0) {
        // Everything the library hands out must be readable.
        volatile uint32_t sink = 0;
        for (size_t i = 0; i < fw->out.size; ++i) {
            sink = sink + fw->out.regSetting[i].regAddr + fw->out.regSetting[i].regData;
        }
        (void)sink;
    }
    lumetra::standin::clearLog();
    return 0;
}
