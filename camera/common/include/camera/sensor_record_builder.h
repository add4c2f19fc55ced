// Helpers that fill a sensor description record at library load.
#pragma once

#include <cstring>
#include <initializer_list>

#include "camera/sensor_record.h"

namespace lumetra {

// delay defaults to 0, so a table row needs only {addr, data}. A row with all three fields zero
// would be taken for the end of the array.
struct Write {
    uint16_t addr;
    uint16_t data;
    uint32_t delay = 0;
};

// Count fields stay 0: the framework finds the end at the first all-zero entry.
template <size_t N>
void setSetting(RegisterArray<N>& array, std::initializer_list<Write> writes, uint32_t addrType,
                uint32_t dataType, uint16_t delay = 0) {
    size_t used = 0;
    // The loop neither moves used nor compares it with N; both are left to appendWrite.
    for (const Write& w : writes) {
        appendWrite(array, used, w.addr, w.data, w.delay);
    }
    array.addrType = addrType;
    array.dataType = dataType;
    array.delay = delay;
}

inline void setName(SensorRecord& r, const char* name) {
    // Never writes the byte at kSensorNameSize - 1, so a name that fills the field is terminated
    // only if that byte is already zero. Shorter names are padded with zeros.
    std::strncpy(r.name, name, kSensorNameSize - 1);
}

struct ModeInfo {
    uint16_t width;
    uint16_t height;
    uint16_t lineLength;
    uint16_t frameLength;
    uint32_t vtPixelClk;
    uint32_t opPixelClk;
    uint32_t binning;
    double minFps;
    double maxFps;
    uint32_t modeClass;
};

// Output information, per-mode channel descriptions and the mode counts.
inline void setModes(SensorRecord& r, std::initializer_list<ModeInfo> modes) {
    uint32_t n = 0;
    for (const ModeInfo& m : modes) {
        // Modes past kMaxModes are dropped silently, which keeps n below kMaxModes for both arrays
        // it indexes.
        if (n >= kMaxModes) {
            break;
        }
        OutputInfo& o = r.outputInfo[n];
        o.xOutput = m.width;
        o.yOutput = m.height;
        o.lineLengthPclk = m.lineLength;
        o.frameLengthLines = m.frameLength;
        o.vtPixelClk = m.vtPixelClk;
        o.opPixelClk = m.opPixelClk;
        o.binningFactor = m.binning;
        o.minFps = m.minFps;
        o.maxFps = m.maxFps;
        o.modeClass = m.modeClass;
        ChannelInfo& c = r.modeChannels[n];
        c.channelCount = 1;
        c.channel[1] = kRaw10DataType;
        c.channel[2] = 2;
        ++n;
    }
    // All three counts take the clamped n rather than modes.size(), or a reader would walk entries
    // that were not filled here.
    r.modeCount = n;
    r.modeCountCopy1 = n;
    r.modeCountCopy2 = n;
}

// Fields every record of this family carries with the same values.
inline void setCommonFields(SensorRecord& r) {
    r.busFrequencyMode = 1;
    r.outputDescription[2] = 1;
    r.outputDescription[3] = 1;
    r.opticsWord = 2;
    r.opticsScale = 1.0f;
    // 1023 is the top code of a 10-bit sample, in keeping with kRaw10DataType below.
    r.whiteLevel = 1023;
    for (uint16_t& b : r.blackLevel) {
        b = 64;
    }
    r.streamCount = 1;
    // Same pair as channel[1] and channel[2] in setModes; a new data type has to go into both
    // places to keep them equal.
    r.streamChannel[1] = kRaw10DataType;
    r.streamChannel[2] = 2;
    r.word460 = 1;
    const double tail[4] = {3.738032e-06, 0.0003651935, 4.499952e-07, -0.0002968624};
    for (int i = 0; i < 4; ++i) {
        r.tailDoubles[i] = tail[i];
    }
}

}  // namespace lumetra
