// Exposure and gain through the record's function table, on the worked numbers of each sensor.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "camera/standin_platform.h"
#include "daemon.h"
#include "library_paths.h"

namespace camd {
namespace {

// The table holds pointers, so its offset follows their alignment: 0x75204 is a multiple of 4 but
// not of 8, and with 8-byte pointers it moves up to 0x75208.
constexpr size_t kExposureTable = kPtr == 4 ? 0x75204 : 0x75208;

extern "C" {
using CalculateFn = int32_t (*)(float, uint32_t, SensorExposureInfo*, float);
using FillFn = int32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,
                           RegisterSetting*);
}

// The exposure result record: four words, then three floats.
struct Result {
    // Field order is the memory order the library writes in, so moving a field changes which value
    // each test reads.
    uint32_t regGain, lines, digitalReg, secondCode;
    float sensorGain, digital, residual;
};
// The struct is handed to the library as a SensorExposureInfo through a cast the compiler cannot
// check. Seven 4-byte fields without padding make 28 bytes.
static_assert(sizeof(Result) == 28);

// Opens one sensor library and calls the two functions its record points to. The library is a
// member so that it is held as long as the pointers taken from it.
class Sensor {
  public:
    explicit Sensor(const char* path) : lib_(path) {
        record_ = lib_.callEntry("sensor_open_lib");
        // A null record leaves both function pointers null and ok() false. The calling methods do
        // not check again, so a test has to assert ok() first.
        if (record_ != nullptr) {
            const View v(record_);
            calculate_ = reinterpret_cast<CalculateFn>(v.ptr(kExposureTable));
            // The fill function sits one pointer after the calculate function.
            fill_ = reinterpret_cast<FillFn>(v.ptr(kExposureTable + kPtr));
        }
    }
    bool ok() const { return calculate_ != nullptr && fill_ != nullptr; }
    // Presets three outputs with values no calculation here yields, so a test can tell a field the
    // library left alone from one it wrote. The other fields start at 0.
    Result calculate(float gain, uint32_t lines, float second = 1.0f) const {
        Result r{};
        r.secondCode = 0xdeadbeef;
        r.sensorGain = -7.0f;
        r.digital = -7.0f;
        EXPECT_EQ(calculate_(gain, lines, reinterpret_cast<SensorExposureInfo*>(&r), second), 0);
        return r;
    }
    int32_t calculateNull() const { return calculate_(1.0f, 1, nullptr, 1.0f); }
    // Passes 0 for the second, fifth and sixth arguments, so these tests cover only gain, lines
    // and frame length.
    int32_t fill(uint32_t gain, uint32_t lines, uint32_t frameLength, OutSetting& out) const {
        return fill_(gain, 0, lines, frameLength, 0, 0,
                     static_cast<RegisterSetting*>(out.record()));
    }
    int32_t fillNull(uint32_t gain, uint32_t lines, uint32_t frameLength) const {
        return fill_(gain, 0, lines, frameLength, 0, 0, nullptr);
    }
    int32_t fillInto(uint32_t gain, uint32_t lines, uint32_t frameLength,
                     RegisterSetting* s) const {
        return fill_(gain, 0, lines, frameLength, 0, 0, s);
    }
    uint8_t* record() const { return static_cast<uint8_t*>(record_); }

  private:
    Library lib_;
    void* record_ = nullptr;
    CalculateFn calculate_ = nullptr;
    FillFn fill_ = nullptr;
};

// One requested gain and what should come back. The residual is the part the sensor cannot supply:
// requested gain divided by sensorGain.
struct GainCase {
    const char* lib;
    float gain;
    uint32_t regGain;
    float sensorGain;
    float residual;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// failure messages.
void PrintTo(const GainCase& c, std::ostream* os) {
    *os << "gain " << c.gain;
}

class Ov5695Gain : public ::testing::TestWithParam<GainCase> {};

// The register holds the gain in sixteenths after clamping to 1.0 and the module's limit. A
// request for 20.0 on a 15.5 module gives 15.5 * 16 = 248 and leaves 20 / 15.5, about 1.29; a
// request for 0.5 is raised to 1.0, register 16, and leaves 0.5.
TEST_P(Ov5695Gain, ClampsToTheModuleLimit) {
    const GainCase& c = GetParam();
    Sensor s(c.lib);
    ASSERT_TRUE(s.ok());
    const Result r = s.calculate(c.gain, 1234);
    EXPECT_EQ(r.regGain, c.regGain);
    EXPECT_FLOAT_EQ(r.sensorGain, c.sensorGain);
    EXPECT_EQ(r.digitalReg, 256u);
    EXPECT_FLOAT_EQ(r.digital, 1.0f);
    EXPECT_FLOAT_EQ(r.residual, c.residual);
    EXPECT_EQ(r.lines, 1234u);
    EXPECT_EQ(r.secondCode, 0xdeadbeefu) << "ov5695 has no second gain";
}

// The first five-digit difference to watch is the limit: the f5695ak and ccbfl05006 libraries stop
// at 15.5, the pramo one at 8.0, so 10.0 there gives 8 * 16 = 128 and a residual of 1.25.
INSTANTIATE_TEST_SUITE_P(
    Sensors, Ov5695Gain,
    ::testing::Values(GainCase{kLibOv5695F5695ak, 0.5f, 16, 1.0f, 0.5f},
                      GainCase{kLibOv5695F5695ak, 20.0f, 248, 15.5f, 20.0f / 15.5f},
                      GainCase{kLibOv5695F5695ak, 2.5f, 40, 2.5f, 1.0f},
                      GainCase{kLibOv5695Ccbfl05006, 20.0f, 248, 15.5f, 20.0f / 15.5f},
                      GainCase{kLibPramoOv5695, 10.0f, 128, 8.0f, 10.0f / 8.0f},
                      GainCase{kLibPramoOv5695, 0.5f, 16, 1.0f, 0.5f}));

TEST(Ov5695Fill, WritesFrameExposureAndGainInsideTheGroupHold) {
    Sensor s(kLibOv5695F5695ak);
    ASSERT_TRUE(s.ok());
    OutSetting out;
    // The line count goes out shifted left by four bits over three registers: 0x1234 becomes
    // 0x12340, written as 0x01, 0x23, 0x40. Frame length 0x7e8 and gain 0x1f8 are each split into
    // a high and a low byte.
    ASSERT_EQ(s.fill(0x1f8, 0x1234, 0x7e8, out), 0);
    // Delivered records carry count 0 in their group-hold arrays.
    const std::vector<Write> plain = {{0x380e, 0x07}, {0x380f, 0xe8}, {0x3500, 0x01},
                                      {0x3501, 0x23}, {0x3502, 0x40}, {0x3508, 0x01},
                                      {0x3509, 0xf8}};
    EXPECT_EQ(out.writes(), plain);
    EXPECT_EQ(out.addrType(), 2u);
    EXPECT_EQ(out.dataType(), 1u);
    EXPECT_EQ(out.delay(), 0);

    // With the framework's counts set, the hold entries frame the writes.
    uint8_t* rec = s.record();
    // 0xac4 and 0xdf4 are the hold-on and hold-off settings. Each starts with 100 entries of 8
    // bytes, so its 16-bit count lies 800 bytes in.
    const uint16_t one = 1, two = 2;
    std::memcpy(rec + 0xac4 + 800, &one, 2);
    std::memcpy(rec + 0xdf4 + 800, &two, 2);
    OutSetting held;
    ASSERT_EQ(s.fill(0x1f8, 0x1234, 0x7e8, held), 0);
    // Order matters here: the hold-on entry comes before the seven plain writes, and both hold-off
    // entries come after them.
    std::vector<Write> expected = {{0x3208, 0x00}};
    expected.insert(expected.end(), plain.begin(), plain.end());
    expected.push_back({0x3208, 0x10});
    expected.push_back({0x3208, 0xa0});
    EXPECT_EQ(held.writes(), expected);

    // A count beyond the array's 100 entries reads no further than the array.
    const uint16_t huge = 5000;
    std::memcpy(rec + 0xac4 + 800, &huge, 2);
    std::memcpy(rec + 0xdf4 + 800, &huge, 2);
    // The output needs room for 100 hold-on entries, 7 plain writes and 100 hold-off entries, 207
    // in all.
    OutSetting big(300);
    ASSERT_EQ(s.fill(0x1f8, 0x1234, 0x7e8, big), 0);
    EXPECT_EQ(big.size(), 207);
    // The counts were changed in the library's own record, not in a copy, so they go back to 0
    // before any later test can open the same library and see them.
    const uint16_t zero = 0;
    std::memcpy(rec + 0xac4 + 800, &zero, 2);
    std::memcpy(rec + 0xdf4 + 800, &zero, 2);
}

TEST(Exposure, NullRecordsAreRefused) {
    for (const char* lib : {kLibOv5695F5695ak, kLibPramoOv5695, kLibGc5025a, kLibImx219L219a00}) {
        SCOPED_TRACE(lib);
        Sensor s(lib);
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s.calculateNull(), -1);
        // Gain 200 and 100 lines keep gc5025a off its early return for gain 64 and 1 line, which
        // would answer 0 before looking at the pointer.
        EXPECT_EQ(s.fillNull(200, 100, 0x2000 | 2000), -1);
    }
}

// A setting without its entry array is refused as a whole: nothing of it is written.
TEST(Exposure, SettingWithoutEntriesIsRefused) {
    for (const char* lib : {kLibOv5695F5695ak, kLibOv5695Ccbfl05006, kLibPramoOv5695, kLibGc5025a,
                            kLibImx219L219a00}) {
        SCOPED_TRACE(lib);
        Sensor s(lib);
        ASSERT_TRUE(s.ok());
        // The record as the daemon lays it out: a null entry pointer, then count, widths, delay.
        alignas(8) std::array<uint8_t, 24> record{};
        // Nonzero count, widths and delay make a partial write visible: a fill that set any of
        // them before refusing would break the comparison with the saved copy.
        const uint16_t count = 7, delay = 3;
        const uint32_t width = 9;
        std::memcpy(&record[setting::kSize], &count, 2);
        std::memcpy(&record[setting::kAddrType], &width, 4);
        std::memcpy(&record[setting::kDataType], &width, 4);
        std::memcpy(&record[setting::kDelay], &delay, 2);
        const auto before = record;
        EXPECT_EQ(s.fillInto(200, 100, 0x2000 | 2000, reinterpret_cast<RegisterSetting*>(&record)),
                  -1);
        EXPECT_EQ(record, before);
    }
}

// The register is the gain times 64, clamped to 1.0 and 16.0. So 2.0 gives 128 with residual 1,
// 40.0 gives 1024 with residual 2.5, and 0.25 gives 64 with residual 0.25.
TEST(Gc5025aExposure, GainLawAndResidual) {
    Sensor s(kLibGc5025a);
    ASSERT_TRUE(s.ok());
    Result r = s.calculate(2.0f, 500);
    EXPECT_EQ(r.regGain, 128u);
    EXPECT_FLOAT_EQ(r.residual, 1.0f);
    EXPECT_EQ(r.lines, 500u);
    EXPECT_FLOAT_EQ(r.sensorGain, -7.0f) << "gc5025a leaves the sensor gain alone";
    EXPECT_FLOAT_EQ(r.digital, -7.0f);
    r = s.calculate(40.0f, 1);
    EXPECT_EQ(r.regGain, 1024u);
    EXPECT_FLOAT_EQ(r.residual, 40.0f / 16.0f);
    r = s.calculate(0.25f, 1);
    EXPECT_EQ(r.regGain, 64u);
    EXPECT_FLOAT_EQ(r.residual, 0.25f);
}

TEST(Gc5025aFill, BaseGainAndOneLineLeavesTheSettingAlone) {
    Sensor s(kLibGc5025a);
    ASSERT_TRUE(s.ok());
    OutSetting out;
    // A recognisable byte pattern in the entries shows whether fill wrote any of them; an
    // untouched entry still reads as 0x5a in every byte.
    out.fillEntries(0x5a);
    const uint16_t before = out.size();
    EXPECT_EQ(s.fill(64, 1, 0x4000 | 2000, out), 0);
    EXPECT_EQ(out.size(), before);
    EXPECT_EQ(out.writes(1)[0], (Write{0x5a5a, 0x5a5a, 0x5a5a5a5a}));
    EXPECT_EQ(s.fillNull(64, 1, 2000), 0) << "the early return comes before the null test";
}

TEST(Gc5025aFill, FrameLengthWithoutHighBitsProgramsTheSafeExposure) {
    Sensor s(kLibGc5025a);
    ASSERT_TRUE(s.ok());
    // Opening the library may log too, so the log is emptied to tie the matches below to this
    // fill.
    standin::clearLog();
    OutSetting out;
    ASSERT_EQ(s.fill(500, 800, 2000, out), 0);
    EXPECT_TRUE(standin::logContains("this module is gc5025 please contect to gc fae"));
    // The logged numbers are the caller's 500 and 800, although the registers below are computed
    // from gain 64 and a raised line count.
    EXPECT_TRUE(standin::logContains("gc5025a, fl_lines=2000,gain=500, line=800"));
    // Gain 64, 1 line raised to 4, blank 2000 - 1968 = 32; c = 256, d = 16384.
    const std::vector<Write> expected = {{0xfe, 0x00}, {0xfe, 0x00}, {0xd9, 0xdd}, {0xb0, 0x58},
                                         {0x03, 0x00}, {0x04, 0x04}, {0x07, 0x00}, {0x08, 0x20},
                                         {0xb6, 0x00}, {0xb1, 0x01}, {0xb2, 0x00}};
    EXPECT_EQ(out.writes(), expected);
    EXPECT_EQ(out.size(), 11);
    EXPECT_EQ(out.addrType(), 1u);
    EXPECT_EQ(out.dataType(), 1u);
}

struct GcFillCase {
    // The first three fields are the inputs to fill; the rest are expected register values in the
    // order they are written.
    uint32_t gain, lines, frameLength;
    uint16_t d9, b0, exposureHigh, exposureLow, blankHigh, blankLow, step, b1, b2;
};

void PrintTo(const GcFillCase& c, std::ostream* os) {
    *os << "gain " << c.gain << " lines " << c.lines << " frame 0x" << std::hex << c.frameLength;
}

class Gc5025aFillLaw : public ::testing::TestWithParam<GcFillCase> {};

// The frame length loses its high bits before use: 0x2000 | 3000 gives a blank of 3000 - 1968 =
// 1032, split as 0x04 and 0x08. For d = 17920, b1 is 17920 >> 14 = 1 and b2 is 280 & 0xfc = 0x18.
// Registers 0xd9 and 0xb0 change as a pair: 0xdd and 0x58 in the cases with 4 or 5 lines, 0xaa and
// 0x4d in those with 100 or more.
TEST_P(Gc5025aFillLaw, Registers) {
    const GcFillCase& c = GetParam();
    Sensor s(kLibGc5025a);
    ASSERT_TRUE(s.ok());
    OutSetting out;
    ASSERT_EQ(s.fill(c.gain, c.lines, c.frameLength, out), 0);
    const std::vector<Write> expected = {
        {0xfe, 0x00},           {0xfe, 0x00},          {0xd9, c.d9},        {0xb0, c.b0},
        {0x03, c.exposureHigh}, {0x04, c.exposureLow}, {0x07, c.blankHigh}, {0x08, c.blankLow},
        {0xb6, c.step},         {0xb1, c.b1},          {0xb2, c.b2}};
    EXPECT_EQ(out.writes(), expected);
}

// d = floor(256 * lines / (lines & ~1)) * g'; b1 = (d >> 14) & 0x3ff; b2 = (d >> 6) & 0xfc.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gc5025aFillLaw,
    ::testing::Values(
        // lines 5: c = 320; gain 64, step 0: d = 20480.
        GcFillCase{64, 5, 0x2000 | 3000, 0xdd, 0x58, 0, 0x04, 0x04, 0x08, 0, 1, 0x40},
        // lines 4: c = 256; gain 100, step 1: g' = 70, d = 17920.
        GcFillCase{100, 4, 0x2000 | 3000, 0xdd, 0x58, 0, 0x04, 0x04, 0x08, 1, 1, 0x18},
        // lines 1000: c = 256; gain 254, step 2: g' = 128, d = 32768; blank 8191-1968.
        GcFillCase{254, 1000, 0x3fff, 0xaa, 0x4d, 0x03, 0xe8, 0x18, 0x4f, 2, 2, 0x00},
        // Below the base gain counts as 64; lines clamp to 10000.
        GcFillCase{10, 20000, 0x2000 | 5000, 0xaa, 0x4d, 0x27, 0x10, 0x0b, 0xd8, 0, 1, 0x00},
        // A frame shorter than the base gives the minimum blank, not a wrapped one.
        GcFillCase{64, 100, 0x2000 | 100, 0xaa, 0x4d, 0x00, 0x64, 0x00, 0x20, 0, 1, 0x00}));

// Both codes follow gain = 256 / (256 - code). For 10.0, 256 - 25.6 is cut to 230, which really
// gives 256 / 26, about 9.85, and the residual makes up the rest. A second gain of 2.0 gives 256 -
// 128 = 128.
TEST(Imx219Exposure, GainCodesAndSecondGain) {
    Sensor s(kLibImx219L219a00);
    ASSERT_TRUE(s.ok());
    Result r = s.calculate(10.0f, 900, 2.0f);
    EXPECT_EQ(r.regGain, 230u);
    EXPECT_FLOAT_EQ(r.sensorGain, 256.0f / 26.0f);
    EXPECT_EQ(r.digitalReg, 256u);
    EXPECT_FLOAT_EQ(r.digital, 1.0f);
    EXPECT_FLOAT_EQ(r.residual, 10.0f / (256.0f / 26.0f));
    EXPECT_EQ(r.secondCode, 128u);
    EXPECT_EQ(r.lines, 900u);
    // Both ends of the range: 0.5 is raised to 1.0, code 0, while a second gain of 50 stops at
    // 230, the code 10.0 gets.
    r = s.calculate(0.5f, 1, 50.0f);
    EXPECT_EQ(r.regGain, 0u);
    EXPECT_FLOAT_EQ(r.sensorGain, 1.0f);
    EXPECT_FLOAT_EQ(r.residual, 0.5f);
    EXPECT_EQ(r.secondCode, 230u);
}

// Frame length and lines are split into high and low bytes, but only the low byte of the gain goes
// out, so 0x1e6 becomes 0xe6. The 0x0abc lines exceed the 0x09ca frame length, and both are still
// expected unchanged.
TEST(Imx219Fill, FiveWritesWithoutGroupHold) {
    Sensor s(kLibImx219L219a00);
    ASSERT_TRUE(s.ok());
    OutSetting out;
    out.fillEntries(0);
    ASSERT_EQ(s.fill(0x1e6, 0x0abc, 0x09ca, out), 0);
    const std::vector<Write> expected = {
        {0x0160, 0x09}, {0x0161, 0xca}, {0x015a, 0x0a}, {0x015b, 0xbc}, {0x0157, 0xe6}};
    EXPECT_EQ(out.writes(), expected);
    EXPECT_EQ(out.addrType(), 2u);
    EXPECT_EQ(out.dataType(), 1u);
}

}  // namespace
}  // namespace camd
