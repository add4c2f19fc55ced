// Calibration bytes as each camera module stores them, built field by field with their
// checksums (sum of the block's bytes modulo 255, plus 1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace camd::fixtures {

uint8_t checksum(const uint8_t* bytes, size_t n);

// gc5025a: the sensor's own memory, 2076 bytes.
struct Gc5025a {
    bool wbValid = true;
    uint16_t rg = 512, bg = 512, grgb = 512;
    bool afValid = true;
    uint16_t macro = 300, infinity = 200;
    bool lscValid = true;
    uint8_t defectFlag = 0x01;
    std::vector<std::array<uint8_t, 4>> defects;
    std::optional<unsigned> defectCount;  // the stored count when it differs from the list
    // Which accepted form the defect checksum takes: 0 sum%255+1, 1 (sum-n)%256, 2 (sum-n)%255+1.
    int defectChecksumForm = 0;
    bool defectChecksumValid = true;
    uint8_t revision = 1;
    bool chipRegs = true;
    std::array<uint8_t, 20> chipPairs{0x10, 0x01, 0x11, 0x02, 0x12, 0x03, 0x13, 0x04, 0x14, 0x05,
                                      0x15, 0x06, 0x16, 0x07, 0x17, 0x08, 0x18, 0x09, 0x19, 0x0a};
};
constexpr size_t kGc5025aSize = 2076;
std::array<uint8_t, 4> gcDefect(unsigned x, unsigned y, unsigned type, bool valid = true);
// Mesh point k of channel c (0 R, 1 Gr, 2 Gb, 3 B) as the fixtures store it.
uint16_t meshValue(size_t k, size_t c);
std::vector<uint8_t> build(const Gc5025a& f);

// imx219 fx219bh: two 64-byte pages read from sensor register 0x3204.
struct Fx219bh {
    uint8_t moduleFlag = 0x40;
    uint8_t moduleId = 6;
    uint8_t year = 21, month = 3, day = 14;
    uint8_t focusFlag = 0x40;
    uint16_t infinity = 100, macro = 400;  // 10-bit positions, stored in the top bits
    uint8_t wbFlag = 0x40;
    std::array<uint16_t, 6> wb{512, 256, 512, 500, 260, 510};  // 10-bit values
    bool wbChecksumValid = true;
    uint8_t lscFlag = 0x40;
};
constexpr size_t kFx219bhSize = 128;
std::vector<uint8_t> build(const Fx219bh& f);

// ov5695 f5695ak: 16 bytes.
struct F5695ak {
    uint8_t flag = 0x40;
    uint8_t moduleId = 6;
    uint8_t lensId = 2;
    uint16_t rg = 258, bg = 333;  // 10-bit ratios
};
constexpr size_t kF5695akSize = 16;
std::vector<uint8_t> build(const F5695ak& f);

// imx219 l219a00: 64-byte pages; lens-shading flags at 383 and 639.
struct L219a00 {
    uint8_t page0Flag = 0x40;
    uint8_t page1Flag = 0x00;
    uint8_t moduleId = 3;
    uint8_t year = 20, month = 11, day = 2;
    uint16_t rOverGr = 512, bOverGr = 1024, gbOverGr = 2048;  // 1/1024 units
    uint8_t lscFlag0 = 0x40;
    uint8_t lscFlag1 = 0x00;
};
constexpr size_t kL219a00Size = 640;
std::vector<uint8_t> build(const L219a00& f);

// hi556: our layout (module, white balance, focus, lens shading, two groups each).
struct Hi556 {
    uint8_t moduleFlag = 0x40, wbFlag = 0x40, afFlag = 0x40, lscFlag = 0x40;
    uint8_t moduleId = 9;
    std::array<uint16_t, 6> wb{614, 512, 1024, 600, 520, 1024};
    uint16_t infinity = 120, macro = 420;
    bool wbChecksumValid = true, afChecksumValid = true, lscChecksumValid = true;
};
constexpr size_t kHi556Size = 3594;
std::vector<uint8_t> build(const Hi556& f);

}  // namespace camd::fixtures
