// The camera daemon's view of each sensor library: open it, take the record through
// sensor_open_lib and check it by the framework's offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "daemon.h"
#include "library_paths.h"

namespace camd {
namespace {

// An inline setting is 100 entries of 8 bytes plus 16 bytes for count, widths and delay: 800 + 16.
constexpr size_t kSetting = 816;
// The same layout with 2048 entries: 16384 + 16.
constexpr size_t kLargeSetting = 16400;
// Pointer alignment moves the table: 0x75204 is not a multiple of 8, so 8-byte pointers start at
// 0x75208.
constexpr size_t kExposureTable = kPtr == 4 ? 0x75204 : 0x75208;

// Expected contents of one 64-byte mode entry in the table at 0x73fc0.
struct ModeExpect {
    uint16_t width, height, lineLength, frameLength;
    // In the gc5025a and imx219 rows, vt is line length times frame length times maxFps, to the
    // nearest integer: 3448 * 2506 * 30 = 259220640. Changing one of these figures in a row means
    // changing the others with it.
    uint32_t vt, op, binning;
    double minFps, maxFps;
    uint32_t modeClass;
};

// Filled by position, without field names, in ov5695() and twice in allSensors(). Neighbours of
// the same type, such as start and stop, would swap without a compile error, so a new or moved
// field must be matched in all three places.
struct SensorExpect {
    const char* path;
    const char* name;
    uint32_t slave;
    uint32_t addrType;
    uint16_t chipReg, chipId;
    // Power steps are compared as whole lists, so their order counts as well as their values.
    std::vector<Power> up, down;
    // Only the last of the five output words varies between sensors; the test holds the other four
    // as constants.
    uint32_t desc4;
    std::array<uint16_t, 4> outRegs;
    uint32_t exposureReg, gainReg, verticalOffset;
    float minGain, maxGain, maxAnalog;
    uint32_t maxLines;
    uint16_t skip, skip2;
    uint32_t pipeline;
    float pixel;
    uint32_t width, height;
    std::vector<Write> start, stop, holdOn, holdOff;
    std::vector<std::vector<Write>> patterns;
    // Kept apart from patterns.size() because the two can differ: the ov5695 records hold three
    // patterns and a count of 4.
    uint16_t patternCount;
    std::array<uint16_t, 4> solid;
    std::vector<Write> init;
    uint16_t initDelay;
    std::vector<ModeExpect> modes;
    uint8_t lanes, settle;
    // Checked only when kRealWidth is set.
    uint32_t tail0, tail1;
    // Writes for mode 0 alone; the test requires the lists of all other modes to be empty.
    std::vector<Write> firstResolution;
};

const std::vector<Power> kOvUp = {{1, 0, 0, 1}, {1, 3, 2, 0},         {2, 2, 0, 0},
                                  {2, 0, 0, 1}, {0, 0, 24000000, 10}, {1, 0, 2, 5}};
const std::vector<Power> kOvDown = {
    {0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 0}, {2, 2, 0, 0}, {1, 3, 0, 5}};
const std::vector<Power> kPramoUp = {{2, 3, 0, 5}, {1, 3, 0, 0},        {2, 2, 0, 0},
                                     {2, 0, 0, 0}, {0, 0, 24000000, 1}, {1, 1, 0, 1},
                                     {1, 0, 0, 1}, {1, 1, 2, 1},        {1, 0, 2, 1}};
const std::vector<Power> kPramoDown = {{1, 1, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, {2, 0, 0, 0},
                                       {2, 2, 0, 0}, {1, 3, 0, 0}, {2, 3, 0, 0}};

// The five modes share both clocks, and the frame length sets the rate. At 45 MHz and 672 per
// line, 1116 lines give 45000000 / 749952, about 60 frames a second, and 558 give about 120.
std::vector<ModeExpect> ovModes(uint32_t vt, uint32_t op) {
    return {{2592, 1944, 740, 2024, vt, op, 1, 7.5, 30, 1},
            {1296, 972, 672, 2232, vt, op, 1, 7.5, 30, 1},
            {1296, 972, 672, 1116, vt, op, 1, 7.5, 60, 2},
            {640, 480, 672, 744, vt, op, 1, 7.5, 90, 2},
            {640, 480, 672, 558, vt, op, 1, 7.5, 120, 2}};
}

// The pramo flag changes the power lists, the two upper gain limits, the pixel size and the
// clocks; the rest is common to the three ov5695 libraries. PramoDiffersOnlyWhereListed checks the
// same split on the raw bytes, so a new difference needs an entry there too.
SensorExpect ov5695(const char* path, const char* name, bool pramo) {
    return SensorExpect{path,
                        name,
                        0x20,
                        2,
                        0x300b,
                        0x5695,
                        pramo ? kPramoUp : kOvUp,
                        pramo ? kPramoDown : kOvDown,
                        0,
                        {0x3808, 0x380a, 0x380c, 0x380e},
                        0x3500,
                        0x3508,
                        4,
                        1.0f,
                        pramo ? 8.0f : 15.5f,
                        pramo ? 8.0f : 15.5f,
                        65530,
                        2,
                        2,
                        2,
                        pramo ? 1.4f : 1.12f,
                        2592,
                        1944,
                        {{0x0100, 0x01, 255}},
                        {{0x0100, 0x00, 255}},
                        {{0x3208, 0x00}},
                        {{0x3208, 0x10}, {0x3208, 0xa0}},
                        {{{0x4303, 0x00}, {0x4320, 0x80}},
                         {{0x4303, 0x00}, {0x4320, 0x82}},
                         {{0x4320, 0x80}, {0x4303, 0x08}}},
                        4,
                        {0x4327, 0x4329, 0x4327, 0x4323},
                        {},
                        60,
                        pramo ? ovModes(0, 168000000) : ovModes(45000000, 171200000),
                        2,
                        0x10,
                        0,
                        0,
                        {}};
}

std::vector<SensorExpect> allSensors() {
    std::vector<SensorExpect> s;
    s.push_back(ov5695(kLibOv5695F5695ak, "ov5695_f5695ak", false));
    s.push_back(ov5695(kLibOv5695Ccbfl05006, "ov5695_ccbfl05006", false));
    s.push_back(ov5695(kLibPramoOv5695, "ov5695", true));
    // This sensor uses address type 1 where the others use 2, and has a single mode. Its empty
    // pattern list means that all six pattern slots must be empty.
    s.push_back(SensorExpect{
        kLibGc5025a,
        "gc5025a",
        0x6e,
        1,
        0x00f0,
        0x5025,
        {{1, 1, 0, 1},
         {1, 0, 0, 5},
         {1, 3, 2, 1},
         {2, 0, 1, 1},
         {2, 2, 1, 1},
         {0, 0, 24000000, 10},
         {1, 1, 2, 5},
         {1, 0, 2, 10}},
        {{1, 1, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}, {2, 2, 0, 1}, {2, 0, 0, 1}, {1, 3, 0, 1}},
        0,
        {0x00ff, 0x00ff, 0x00ff, 0x00ff},
        0x0003,
        0x00b2,
        2,
        0.0f,
        16.0f,
        0.0f,
        10000,
        2,
        2,
        2,
        1.12f,
        2592,
        1944,
        {{0xfe, 0x00}, {0x3f, 0x91}, {0xfe, 0x00}},
        {{0xfe, 0x00}, {0x3f, 0x01}, {0xfe, 0x00}},
        {{0xfe, 0x00}},
        {{0xfe, 0x00}},
        {},
        0,
        {0, 0, 0, 0},
        {},
        60,
        {{2592, 1944, 4800, 2000, 288000000, 216000000, 1, 7.5, 30, 1}},
        2,
        0x14,
        0,
        0,
        {{0xfe, 0x00}}});
    std::vector<std::vector<Write>> imxPatterns;
    // Pattern m writes m to register 0x0601. The list index must equal m, because the test
    // compares it with the mode word stored in front of each pattern.
    for (uint16_t m = 0; m < 5; ++m) {
        imxPatterns.push_back({{0x0601, m}});
    }
    s.push_back(SensorExpect{
        kLibImx219L219a00,
        "imx219_l219a00",
        0x20,
        2,
        0x0000,
        0x0219,
        {{1, 0, 0, 1},
         {1, 3, 2, 0},
         {2, 2, 0, 0},
         {2, 0, 0, 1},
         {2, 3, 0, 1},
         {0, 0, 24000000, 10},
         {1, 0, 2, 5}},
        {{0, 0, 0, 5}, {1, 0, 0, 0}, {2, 3, 0, 0}, {2, 0, 0, 0}, {2, 2, 0, 0}, {1, 3, 0, 0}},
        3,
        {0x016c, 0x016e, 0x0162, 0x0160},
        0x015a,
        0x0157,
        4,
        1.0f,
        10.0f,
        10.0f,
        30834,
        1,
        2,
        1,
        1.12f,
        3264,
        2448,
        {{0x0100, 0x01, 1}},
        {{0x0100, 0x00}},
        {{0x0104, 0x01}},
        {{0x0104, 0x00}},
        imxPatterns,
        5,
        {0x0602, 0x0604, 0x0608, 0x0606},
        {{0x0103, 0x01}},
        0,
        {{3264, 2448, 3448, 2506, 259220640, 265600000, 0, 7.5, 30, 1},
         {1632, 1224, 3448, 1326, 137161440, 137600000, 1, 15, 30, 1},
         {1920, 1080, 3448, 1127, 233542350, 230400000, 1, 7.5, 60.1, 2},
         {800, 600, 3448, 649, 201621455, 163200000, 1, 7.5, 90.1, 2},
         {640, 480, 3448, 518, 214506286, 172800000, 1, 7.5, 120.1, 2}},
        4,
        0x0e,
        0x01000000,
        1,
        {}});
    return s;
}

// Without this overload GoogleTest would print the parameter as raw bytes.
void PrintTo(const SensorExpect& e, std::ostream* os) {
    *os << e.name;
}

class SensorRecordTest : public ::testing::TestWithParam<SensorExpect> {};

TEST_P(SensorRecordTest, RecordMatchesTheFrameworkLayout) {
    const SensorExpect& e = GetParam();
    Library lib(e.path);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    const void* record = lib.callEntry("sensor_open_lib");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, lib.callEntry("sensor_open_lib")) << "the record is not copied";
    const View v(record);

    EXPECT_EQ(v.str(0x000, 32), e.name);
    // The name field is 32 bytes and its last one must be 0, which leaves at most 31 characters
    // for a name.
    EXPECT_EQ(v.u8(31), 0);
    EXPECT_EQ(v.u32(0x020), e.slave);
    EXPECT_EQ(v.u32(0x024), 1u);
    EXPECT_EQ(v.u32(0x028), e.addrType);
    EXPECT_EQ(v.u16(0x030), e.chipReg);
    EXPECT_EQ(v.u16(0x032), e.chipId);
    EXPECT_EQ(v.u32(0x034), 0u);
    EXPECT_EQ(readPower(v, 0x038), e.up);
    EXPECT_EQ(readPower(v, 0x0fc), e.down);
    const uint32_t desc[5] = {0, 0, 1, 1, e.desc4};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(v.u32(0x1c0 + 4 * i), desc[i]) << "output word " << i;
    }
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v.u16(0x1d4 + 2 * i), e.outRegs[i]) << "output register " << i;
    }
    EXPECT_EQ(v.u32(0x1dc), e.exposureReg);
    EXPECT_EQ(v.u32(0x1e0), e.gainReg);
    EXPECT_EQ(v.u32(0x1ec), e.verticalOffset);
    // Exact comparison works for these floats because both sides hold stored constants and no
    // arithmetic comes between them.
    EXPECT_EQ(v.f32(0x1f0), e.minGain);
    EXPECT_EQ(v.f32(0x1f4), e.maxGain);
    EXPECT_EQ(v.f32(0x1f8), e.maxAnalog);
    EXPECT_EQ(v.u32(0x20c), e.maxLines);
    EXPECT_EQ(v.u16(0x228), e.skip);
    EXPECT_EQ(v.u16(0x22a), e.skip2);
    EXPECT_EQ(v.u32(0x22c), e.pipeline);
    EXPECT_EQ(v.f32(0x230), e.pixel);
    EXPECT_EQ(v.u32(0x234), 2u);
    EXPECT_EQ(v.f32(0x238), 1.0f);
    EXPECT_EQ(v.u32(0x23c), e.width);
    EXPECT_EQ(v.u32(0x240), e.height);
    // 1023 is the largest 10-bit value.
    EXPECT_EQ(v.u16(0x24c), 1023);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v.u16(0x24e + 2 * i), 64);
    }
    EXPECT_EQ(v.u32(0x258), 1u);
    EXPECT_EQ(v.u32(0x25c), 0x00022b00u) << "channel bytes 00 2B 02 00";
    EXPECT_EQ(v.u32(0x460), 1u);
}

TEST_P(SensorRecordTest, SettingsHoldOnlyTheGivenWrites) {
    const SensorExpect& e = GetParam();
    Library lib(e.path);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    const View v(lib.callEntry("sensor_open_lib"));
    // The sensor's own address type is also expected in each of its settings.
    const uint32_t width = e.addrType;
    struct Case {
        size_t offset;
        const std::vector<Write>* writes;
    };
    // The four settings lie back to back, 816 bytes apart: 0x464 + 0x330 = 0x794, and so on to
    // 0xdf4.
    for (const Case& c : {Case{0x464, &e.start}, Case{0x794, &e.stop}, Case{0xac4, &e.holdOn},
                          Case{0xdf4, &e.holdOff}}) {
        SCOPED_TRACE(testing::Message() << "setting at 0x" << std::hex << c.offset);
        const InlineSetting s = readInlineSetting(v, c.offset, 100);
        EXPECT_EQ(s.writes, *c.writes);
        // The count is 0 even where entries are present, so the expected writes have to be found
        // from the entries themselves and not from the count.
        EXPECT_EQ(s.count, 0);
        EXPECT_EQ(s.addrType, width);
        EXPECT_EQ(s.dataType, 1u);
    }
    EXPECT_EQ(v.u16(0x344c), e.patternCount);
    for (size_t i = 0; i < 6; ++i) {
        // Each pattern slot is a 4-byte mode word followed by a setting, 820 bytes together. Six
        // slots end at 0x2114 + 4920 = 0x344c, where the pattern count is read.
        const size_t at = 0x2114 + i * (4 + kSetting);
        const InlineSetting s = readInlineSetting(v, at + 4, 100);
        if (i < e.patterns.size()) {
            EXPECT_EQ(v.u32(at), i) << "pattern mode " << i;
            EXPECT_EQ(s.writes, e.patterns[i]) << "pattern " << i;
        } else {
            // For an unused slot only the entries are checked, not its mode word.
            EXPECT_TRUE(s.writes.empty()) << "pattern " << i;
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v.u16(0x344e + 2 * i), e.solid[i]);
    }
    // The first of 14 large settings. They end at 0x3df8 + 14 * 16400 = 0x3bed8, which holds the
    // number in use, 1.
    const InlineSetting init = readInlineSetting(v, 0x3df8, 2048);
    EXPECT_EQ(init.writes, e.init);
    EXPECT_EQ(init.delay, e.initDelay);
    EXPECT_EQ(init.addrType, width);
    EXPECT_EQ(v.u32(0x3bed8), 1u);
    // Slot 0 was checked above; the 13 others must have no writes.
    for (size_t i = 1; i < 14; ++i) {
        EXPECT_TRUE(readInlineSetting(v, 0x3df8 + i * kLargeSetting, 2048).writes.empty());
    }
    // The resolution settings, one per possible mode, start right after that count and end at
    // 0x73fbc, where the mode count follows.
    for (size_t m = 0; m < 14; ++m) {
        const InlineSetting r = readInlineSetting(v, 0x3bedc + m * kLargeSetting, 2048);
        EXPECT_EQ(r.writes, m == 0 ? e.firstResolution : std::vector<Write>{}) << "mode " << m;
        // A used mode has its address type set even when it has no writes, while an unused slot
        // keeps 0. This is what tells an empty setting from an absent one.
        EXPECT_EQ(r.addrType, m < e.modes.size() ? width : 0u) << "mode " << m;
    }
}

TEST_P(SensorRecordTest, ModesInterfaceAndTail) {
    const SensorExpect& e = GetParam();
    Library lib(e.path);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    const View v(lib.callEntry("sensor_open_lib"));
    EXPECT_EQ(v.u32(0x73fbc), e.modes.size());
    for (size_t m = 0; m < 14; ++m) {
        SCOPED_TRACE(testing::Message() << "mode " << m);
        // Two tables run in parallel with one index: 64-byte mode entries here and 260-byte
        // entries from 0x7434c. The second ends at 0x7434c + 14 * 260 = 0x75184, where the mode
        // count is stored again.
        const size_t o = 0x73fc0 + 64 * m;
        const size_t c = 0x7434c + 260 * m;
        // Beyond the sensor's own modes, only the first field of each entry is tested, and it must
        // be 0.
        if (m >= e.modes.size()) {
            EXPECT_EQ(v.u16(o), 0);
            EXPECT_EQ(v.u32(c), 0u);
            continue;
        }
        const ModeExpect& x = e.modes[m];
        EXPECT_EQ(v.u16(o), x.width);
        EXPECT_EQ(v.u16(o + 2), x.height);
        EXPECT_EQ(v.u16(o + 4), x.lineLength);
        EXPECT_EQ(v.u16(o + 6), x.frameLength);
        EXPECT_EQ(v.u32(o + 8), x.vt);
        EXPECT_EQ(v.u32(o + 12), x.op);
        EXPECT_EQ(v.u32(o + 16), x.binning);
        // The rates are doubles at +24 and +32, so the 4 bytes after the word at +16 are skipped
        // to keep them 8-byte aligned.
        EXPECT_EQ(v.f64(o + 24), x.minFps);
        EXPECT_EQ(v.f64(o + 32), x.maxFps);
        EXPECT_EQ(v.u32(o + 40), x.modeClass);
        EXPECT_EQ(v.u32(c), 1u);
        EXPECT_EQ(v.u32(c + 4), 0x00022b00u);
    }
    EXPECT_EQ(v.u8(0x74348), e.lanes);
    EXPECT_EQ(v.u8(0x74349), e.settle);
    EXPECT_EQ(v.u32(0x75184), e.modes.size());
    // The mode count is stored three times, at 0x73fbc, 0x75184 and 0x751f8, and all three have to
    // agree when a mode is added.
    EXPECT_EQ(v.u32(0x751f8), e.modes.size());
    EXPECT_NE(v.ptr(kExposureTable), nullptr);
    EXPECT_NE(v.ptr(kExposureTable + kPtr), nullptr);
    // Two equal pointers would mean one function was stored in both slots.
    EXPECT_NE(v.ptr(kExposureTable), v.ptr(kExposureTable + kPtr));
    if (kRealWidth) {
        EXPECT_EQ(v.u32(0x75290), e.tail0);
        EXPECT_EQ(v.u32(0x75294), e.tail1);
        const double d[4] = {3.738032e-06, 0.0003651935, 4.499952e-07, -0.0002968624};
        // Eight doubles are read: the first four must equal the constants bit for bit, the last
        // four must be 0. They end at 0x75298 + 64 = 0x752d8.
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(v.f64(0x75298 + 8 * i), i < 4 ? d[i] : 0.0) << "double " << i;
        }
    }
}

// The sensor name becomes the test's suffix, so each name must be unique and made of letters,
// digits and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Sensors, SensorRecordTest, ::testing::ValuesIn(allSensors()),
                         [](const auto& info) { return std::string(info.param.name); });

// Byte offsets where two ov5695 records differ, outside the exposure function table (each
// library has its own functions).
std::set<size_t> differingOffsets(const View& a, const View& b) {
    std::set<size_t> out;
    for (size_t i = 0; i < 0x75204; ++i) {
        if (a.u8(i) != b.u8(i)) {
            out.insert(i);
        }
    }
    return out;
}

TEST(Ov5695Records, F5695akAndCcbfl05006DifferOnlyInName) {
    Library a(kLibOv5695F5695ak);
    Library b(kLibOv5695Ccbfl05006);
    ASSERT_TRUE(a.loaded() && b.loaded());
    // Both libraries stay open through the loop because the compared bytes are read from their
    // records.
    for (size_t offset : differingOffsets(View(a.callEntry("sensor_open_lib")),
                                          View(b.callEntry("sensor_open_lib")))) {
        // 32 is the size of the name field at the start of the record.
        EXPECT_LT(offset, 32u) << "differs at 0x" << std::hex << offset;
    }
}

TEST(Ov5695Records, PramoDiffersOnlyWhereListed) {
    Library a(kLibOv5695F5695ak);
    Library b(kLibPramoOv5695);
    ASSERT_TRUE(a.loaded() && b.loaded());
    const std::set<size_t> diff = differingOffsets(View(a.callEntry("sensor_open_lib")),
                                                   View(b.callEntry("sensor_open_lib")));
    // Without this, two identical records would pass, since the loop below would have nothing to
    // check.
    EXPECT_FALSE(diff.empty());
    for (size_t offset : diff) {
        const bool name = offset < 0x20;
        const bool power = offset >= 0x038 && offset < 0x1c0;
        // Covers maxGain at 0x1f4 and maxAnalog at 0x1f8. The minimum gain at 0x1f0 stays outside,
        // so a difference there fails.
        const bool gains = offset >= 0x1f4 && offset < 0x1fc;
        const bool pixel = offset >= 0x230 && offset < 0x234;
        // For offsets below the mode table this unsigned subtraction wraps round. The clocks test
        // compares the offset with 0x73fc0 first, so the wrapped results are never used.
        const size_t mode = (offset - 0x73fc0) / 64;
        const size_t inMode = (offset - 0x73fc0) % 64;
        // Bytes 8 to 15 of a mode entry are the two clocks. Offset 0x74008 is 72 bytes into the
        // table: mode 1, byte 8, the start of its vt.
        const bool clocks = offset >= 0x73fc0 && mode < 5 && inMode >= 8 && inMode < 16;
        EXPECT_TRUE(name || power || gains || pixel || clocks)
            << "differs at 0x" << std::hex << offset;
    }
}

}  // namespace
}  // namespace camd

namespace camd {
namespace {

// Byte ranges of the record that hold the fields the framework reads; everything else is 0.
struct Range {
    // The end is exclusive: the next byte to be checked for zero is the one at end itself.
    size_t begin, end;
};
// Ranges must stay in ascending order without overlap, because the test walks the gaps between one
// end and the next begin. A field added to the record needs its bytes covered here, or its nonzero
// value counts as stray.
const std::vector<Range> kFieldRanges = {
    {0x000, 0x02c},     {0x030, 0x1e4},
    {0x1ec, 0x1fc},     {0x20c, 0x210},
    {0x228, 0x244},     {0x24c, 0x256},
    {0x258, 0x260},     {0x460, 0x1124},
    {0x2114, 0x3456},   {0x3df8, 0x73fbc + 4 + 14 * 64},
    {0x74348, 0x7434a}, {0x7434c, 0x75188},
    {0x751f8, 0x751fc}, {0x75204, 0x7520c},
    {0x75290, 0x752d8},
};

TEST(SensorRecords, AllOtherBytesAreZero) {
    for (const char* path : {kLibOv5695F5695ak, kLibOv5695Ccbfl05006, kLibPramoOv5695, kLibGc5025a,
                             kLibImx219L219a00}) {
        SCOPED_TRACE(path);
        Library lib(path);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        const uint8_t* r = static_cast<const uint8_t*>(lib.callEntry("sensor_open_lib"));
        // In 64-bit builds the layout after the function table is not the framework's.
        const size_t end = kRealWidth ? 567840 : 0x75204;
        size_t stray = 0;
        size_t first = 0;
        size_t next = 0;
        for (const Range& f : kFieldRanges) {
            // Scans the gap before each range. The limit stops the scan at end for ranges that lie
            // beyond it.
            for (size_t i = next; i < std::min(f.begin, end); ++i) {
                // The increment runs only for a nonzero byte, and its old value is 0 only once, so
                // every stray byte is counted but just the first offset is kept.
                if (r[i] != 0 && stray++ == 0) {
                    first = i;
                }
            }
            next = f.end;
        }
        // Scans what follows the last range. When end is 0x75204, next is already past it at
        // 0x752d8 and the loop does not run.
        for (size_t i = next; i < end; ++i) {
            if (r[i] != 0 && stray++ == 0) {
                first = i;
            }
        }
        EXPECT_EQ(stray, 0u) << "first stray byte at 0x" << std::hex << first;
    }
}

}  // namespace
}  // namespace camd
