// gc5025a module calibration, run as the framework runs it over calibration-byte fixtures.
#include <gtest/gtest.h>

#include "calibration_test.h"
#include "camera/eeprom_util.h"
#include "camera/standin_platform.h"
#include "eeprom_view.h"
#include "fixtures.h"
#include "library_paths.h"

namespace camd::eeprom {
namespace {

using fixtures::gcDefect;

// Expected register output is built from two helpers: defectBlock gives 7 writes plus 5 per pixel,
// chipBlock gives 11, and the tests compare the library's output with the first followed by the
// second. The true passed to the base makes run attach the tuning record that the focus step
// fills.
class Gc5025aCalibration : public CalibrationTest<fixtures::Gc5025a> {
  protected:
    Gc5025aCalibration() : CalibrationTest(kLibGc5025aEeprom, "gc5025a_eeprom_open_lib", true) {}
    // The framing writes of the defect block around the per-pixel writes.
    static std::vector<Write> defectBlock(const std::vector<std::array<int, 3>>& pixels) {
        std::vector<Write> w = {
            {0xfe, 0x01}, {0xa8, 0x00}, {0x9d, 0x04}, {0xbe, 0x00}, {0xa9, 0x01}};
        // k numbers the pixels that are programmed, not the stored entries, so callers pass only
        // the surviving pixels, already expanded and in output order.
        for (size_t k = 0; k < pixels.size(); ++k) {
            const int x = pixels[k][0], y = pixels[k][1], type = pixels[k][2];
            w.push_back({0xaa, static_cast<uint16_t>(k)});
            w.push_back({0xac, static_cast<uint16_t>(x & 0xff)});
            // Two 12-bit coordinates share three bytes: low x, then the top four bits of x below
            // the low four of y, then high y. For x 2508 (0x9cc) and y 1746 (0x6d2) the bytes are
            // 0xcc, 0x29 and 0x6d.
            w.push_back({0xac, static_cast<uint16_t>(((x >> 8) & 0x0f) | ((y << 4) & 0xf0))});
            w.push_back({0xac, static_cast<uint16_t>((y >> 4) & 0xff)});
            w.push_back({0xac, static_cast<uint16_t>(type)});
        }
        w.push_back({0xbe, 0x01});
        w.push_back({0xfe, 0x00});
        return w;
    }
    static std::vector<Write> chipBlock(const fixtures::Gc5025a& f) {
        std::vector<Write> w = {{0xfe, 0x00}};
        // chipPairs alternates address and data, so pair i sits at 2i and 2i + 1. One opening
        // write and ten pairs make 11.
        for (size_t i = 0; i < 10; ++i) {
            w.push_back({f.chipPairs[2 * i], f.chipPairs[2 * i + 1]});
        }
        return w;
    }
};

TEST_F(Gc5025aCalibration, DecodesEveryBlockInTheFrameworkOrder) {
    fixtures::Gc5025a f;
    f.defects = {gcDefect(100, 200, 3), gcDefect(5, 7, 0)};
    f.rg = 512;
    f.bg = 1023;
    f.grgb = 256;
    // Bound 50 and reference 10 give the 40 total steps expected in the log text below.
    tuning.setSteps(3, 50, 10, 128);
    const RunResult r = run(f);

    for (size_t s = 0; s < 6; ++s) {
        EXPECT_TRUE(r.ran[s]) << "slot " << s + 1;
    }
    EXPECT_EQ(c.u32(kIsInsensor), 1u);
    EXPECT_EQ(c.u32(kIsAfc), 1u);
    EXPECT_EQ(c.u32(kIsWbc), 1u);
    EXPECT_EQ(c.u32(kIsLsc), 1u);

    for (size_t i = 0; i < 16; ++i) {
        // The three ratios follow (raw - 0.5) / 1023; for 512 that is 511.5 / 1023, exactly 0.5.
        EXPECT_FLOAT_EQ(c.f32(kROverG + 4 * i), 0.5f);
        EXPECT_FLOAT_EQ(c.f32(kBOverG + 4 * i), (1023 - 0.5f) / 1023);
    }
    EXPECT_FLOAT_EQ(c.f32(kGrOverGb), (256 - 0.5f) / 1023);
    const auto& wb = standin::appliedWhiteBalance();
    EXPECT_EQ(wb.calls, 1);
    EXPECT_FLOAT_EQ(wb.rOverG[15], 0.5f);

    EXPECT_EQ(c.u16(kMacro), 300);
    EXPECT_EQ(c.u16(kInfinity), 200);
    EXPECT_EQ(c.u16(kStarting), 200);
    // d = 100: initial 200 - 45 = 155; 165 / (50 - 10) = 4 steps of Q 128.
    EXPECT_EQ(r.focus, 1);
    EXPECT_EQ(tuning.initialCode(), 155);
    // 165 / 40 truncates to 4 before Q is applied, so 4 * 128 = 512; multiplying first would give
    // 528.
    EXPECT_EQ(tuning.codePerStep(), 512);
    EXPECT_TRUE(
        standin::logContains("With Margin: AF : macro 300, infinity 200, total steps: "
                             "40,code_per_step: 512, qvalue: 128"));

    for (size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(c.meshSize(t), 221);
        // Points 0, 110 and 220 are the two ends and the middle of a 221-point table, so a wrong
        // stride or a short copy shows up.
        for (size_t k : {size_t{0}, size_t{110}, size_t{220}}) {
            for (size_t ch = 0; ch < 4; ++ch) {
                EXPECT_EQ(c.mesh(t, ch, k), fixtures::meshValue(k, ch));
            }
        }
    }
    EXPECT_EQ(standin::appliedLensShading().calls, 1);
    EXPECT_EQ(standin::appliedLensShading().tables[3].b[220], fixtures::meshValue(220, 3));
    EXPECT_EQ(c.u32(kSensorRevision), 1u);

    // (100, 200) type 3: four pixels at x 2608 - 100, rows 1749..1746, each type 2; (5, 7)
    // type 0: x 2609 - 5, row 1942. Sorted by x + 2608 y.
    std::vector<Write> expected = defectBlock(
        {{2508, 1746, 2}, {2508, 1747, 2}, {2508, 1748, 2}, {2508, 1749, 2}, {2604, 1942, 0}});
    const std::vector<Write> chip = chipBlock(f);
    // The chip writes follow the defect block in the same register array, so the order of this
    // append matters.
    expected.insert(expected.end(), chip.begin(), chip.end());
    ASSERT_EQ(r.raw, 0);
    EXPECT_EQ(r.out.writes(), expected);
    EXPECT_EQ(r.out.addrType(), 1u);
    EXPECT_EQ(r.out.dataType(), 1u);
    EXPECT_FALSE(standin::logContains("checksum error"));
    // Five pixels make 7 + 25 = 32 writes and the chip block adds 11, which gives 43.
    EXPECT_TRUE(standin::logContains("raw_data_size= 43"));
}

TEST_F(Gc5025aCalibration, EmptyDefectListGivesTheFramingOnly) {
    fixtures::Gc5025a f;
    // Without chip registers the output is the defect block alone, here just its seven framing
    // writes.
    f.chipRegs = false;
    const RunResult r = run(f);
    EXPECT_EQ(r.out.writes(), defectBlock({}));
    EXPECT_TRUE(standin::logContains("gc5025a otp dd total_number: 0"));
    EXPECT_TRUE(standin::logContains("bex orn gc5025a chip regs data is Empty/Invalid!"));
}

TEST_F(Gc5025aCalibration, InvalidDefectFlagSkipsTheBlock) {
    // Each of these flags drops the defect block, framing included, while the chip block is still
    // written.
    for (uint8_t flag : {0x00, 0x02, 0x03}) {
        fixtures::Gc5025a f;
        f.defectFlag = flag;
        f.defects = {gcDefect(1, 1, 1)};
        // run doesn't clear the log, so without this a message from an earlier flag would satisfy
        // the check.
        standin::clearLog();
        const RunResult r = run(f);
        EXPECT_EQ(r.out.writes(), chipBlock(f)) << "flag " << int(flag);
        EXPECT_TRUE(standin::logContains("gc5025a otp dd is Empty/Invalid!"));
    }
}

TEST_F(Gc5025aCalibration, DefectChecksumFormsAndInvalidEntries) {
    for (int form = 0; form < 3; ++form) {
        fixtures::Gc5025a f;
        // The second entry is invalid: it is logged as check_id[1], yields no pixel and takes no
        // pixel number.
        f.defects = {gcDefect(10, 20, 1), gcDefect(30, 40, 5, false)};
        // Each of the three forms has to pass without a checksum error line.
        f.defectChecksumForm = form;
        standin::clearLog();
        const RunResult r = run(f);
        EXPECT_FALSE(standin::logContains("checksum error")) << "form " << form;
        EXPECT_TRUE(standin::logContains("check_id[1] = 5,checkid error!!"));
        // Type 1 maps to x 2607 - 10 = 2597 and y 1949 - 20 = 1929, and keeps its type.
        std::vector<Write> expected = defectBlock({{2597, 1929, 1}});
        const std::vector<Write> chip = chipBlock(f);
        expected.insert(expected.end(), chip.begin(), chip.end());
        EXPECT_EQ(r.out.writes(), expected);
    }
    fixtures::Gc5025a bad;
    bad.defects = {gcDefect(10, 20, 4)};
    bad.defectChecksumValid = false;
    standin::clearLog();
    const RunResult r = run(bad);
    EXPECT_TRUE(standin::logContains("gc5025a otp dd checksum error"));
    // Decoding goes on: type 4 is two pixels.
    EXPECT_EQ(r.out.writes(10)[5], (Write{0xaa, 0}));
    // Seven framing writes, two pixels of five writes each, and 11 writes for the chip block.
    EXPECT_EQ(r.out.size(), 7 + 10 + 11);
}

TEST_F(Gc5025aCalibration, DefectCountIsBoundedByTheMemoryAndTheRegisterArray) {
    // 45 entries fill the memory; a stored count of 510 must not read past them, and 180
    // pixels must not write past the 384-entry register array.
    fixtures::Gc5025a f;
    for (unsigned k = 0; k < 45; ++k) {
        f.defects.push_back(gcDefect(100 + k, 10 * k, 3));
    }
    f.defectCount = 510;
    const RunResult r = run(f);
    // The log carries the count as stored, not the bounded one.
    EXPECT_TRUE(standin::logContains("gc5025a otp dd total_number: 510"));
    // 7 + 365 + 11 = 383 fits in 384 entries, while a 74th pixel would need 388. Pixels therefore
    // stop early enough to leave room for the closing writes and the chip block.
    EXPECT_EQ(r.out.size(), 7 + 5 * 73 + 11);
    const std::vector<Write> w = r.out.writes();
    EXPECT_EQ(w[w.size() - 12], (Write{0xfe, 0x00})) << "the defect block is closed";
    EXPECT_EQ(w[w.size() - 11], (Write{0xfe, 0x00})) << "the chip block still fits";
}

// A corrupt entry that mirrors to a negative column or row (for any pixel it covers) is not
// programmed, and takes none of the pixels that fit in the register array.
TEST_F(Gc5025aCalibration, DefectsMirroredOutsideTheSensorAreSkipped) {
    fixtures::Gc5025a f;
    f.chipRegs = false;
    f.defects = {
        gcDefect(2609, 10, 0),  // x' 0: the last column that fits
        gcDefect(2610, 10, 0),  // x' -1
        gcDefect(2607, 20, 1),  // x' 0
        gcDefect(2608, 20, 1),  // x' -1
        gcDefect(2609, 30, 5),  // x' -1 for other types
        gcDefect(50, 1949, 0),  // y' 0
        gcDefect(50, 1950, 0),  // y' -1
        gcDefect(60, 1946, 3),  // rows 1946..1949: y' 3..0
        gcDefect(60, 1947, 3),  // its last row mirrors to -1
        gcDefect(70, 1948, 4),  // rows 1948, 1949
        gcDefect(70, 1949, 4),  // second row at -1
        gcDefect(4095, 4095, 2),
    };
    const RunResult r = run(f);
    // Nine pixels survive from five entries. (60, 1946) gives x 2608 - 60 = 2548 on rows 3 to 0,
    // and (70, 1948) gives x 2538 on rows 1 and 0. The order is by row, then column, which
    // interleaves the two.
    EXPECT_EQ(r.out.writes(), defectBlock({{2538, 0, 2},
                                           {2548, 0, 2},
                                           {2559, 0, 0},
                                           {2538, 1, 2},
                                           {2548, 1, 2},
                                           {2548, 2, 2},
                                           {2548, 3, 2},
                                           {0, 1929, 1},
                                           {0, 1939, 0}}));
    // The indexes are positions in the stored list. check_id[8] has three rows inside the sensor,
    // yet the whole entry is dropped because its fourth lands at -1.
    for (const char* entry : {"check_id[1]", "check_id[3]", "check_id[4]", "check_id[6]",
                              "check_id[8]", "check_id[10]", "check_id[11]"}) {
        EXPECT_TRUE(standin::logContains(std::string("gc5025a defective pixel: ") + entry +
                                         " mirrors outside the sensor, skipped"))
            << entry;
    }

    // Skipped entries leave room: 25 corrupt four-pixel entries ahead of 18 good ones (72
    // pixels) still program every good pixel.
    fixtures::Gc5025a many;
    many.chipRegs = false;
    for (unsigned k = 0; k < 25; ++k) {
        // x' is 2608 - 3000 or lower, so negative. Counted at four pixels each, these 25 entries
        // would take 100 places and use up the 73 pixels that fit.
        many.defects.push_back(gcDefect(3000 + k, 100, 3));
    }
    std::vector<std::array<int, 3>> good;
    for (unsigned k = 0; k < 18; ++k) {
        many.defects.push_back(gcDefect(100 + k, 10 * k, 3));
    }
    // Mirroring reverses the rows, so the last entry comes out first: k = 17 with row 3 gives y'
    // 1949 - 170 - 3 = 1776, the smallest. Both loops count down to match that order.
    for (int k = 17; k >= 0; --k) {
        for (int row = 3; row >= 0; --row) {
            good.push_back({2508 - k, 1949 - 10 * k - row, 2});
        }
    }
    // This m is the run's result and hides the fixture's Module of the same name.
    const RunResult m = run(many);
    EXPECT_EQ(m.out.writes(), defectBlock(good));
}

TEST_F(Gc5025aCalibration, FailedBlocksAreLoggedAndLeftUnset) {
    fixtures::Gc5025a f;
    f.wbValid = false;
    f.afValid = false;
    f.lscValid = false;
    f.revision = 0;
    // Marker values: a block that fails its checksum must leave the record alone, so 9.0 and 77
    // are expected back.
    c.setFloat(kROverG, 9.0f);
    c.set16(kMacro, 77);
    const RunResult r = run(f);
    EXPECT_TRUE(standin::logContains("WB data checksum failed!"));
    EXPECT_TRUE(standin::logContains("read wbdata failed"));
    EXPECT_TRUE(standin::logContains("LSC data checksum failed!"));
    EXPECT_TRUE(standin::logContains("this module is gc5025 sensor!"));
    EXPECT_FLOAT_EQ(c.f32(kROverG), 9.0f);
    EXPECT_EQ(c.u16(kMacro), 77);
    EXPECT_EQ(c.meshSize(0), 221) << "mesh sizes are set before the checksum";
    EXPECT_EQ(c.mesh(0, 0, 0), 0.0f);
    EXPECT_EQ(c.u32(kSensorRevision), 0u);
    // Failed white balance, focus and shading blocks don't make the raw-data call fail.
    EXPECT_EQ(r.raw, 0);
}

// Values that the 16-bit tuning fields cannot hold, or that make no step range, leave the
// actuator tuning as it was and report the step not done.
TEST_F(Gc5025aCalibration, FocusValuesThatDoNotFitAreRefused) {
    // With d = macro - infinity, the initial code is infinity - 0.45 d, floored at 0, and the
    // range is 1.65 d. The second row has d = -60000, so its initial code would be 60000 + 27000 =
    // 87000, above the 65535 that 16 bits hold. The third has 10 - 50 = -40 steps.
    struct Case {
        const char* what;
        uint16_t macro, infinity;
        uint16_t bound, reference;
        uint32_t q;
        int done;
        uint16_t initial, perStep;  // when done
    } cases[] = {
        {"macro below infinity", 100, 300, 50, 10, 128, 0, 0, 0},
        {"macro far below infinity: initial beyond 16 bits", 0, 60000, 50, 10, 1, 0, 0, 0},
        {"negative step total", 300, 200, 10, 50, 128, 0, 0, 0},
        // d = 1000: 1650 / 1 step of Q 40 = 66000.
        {"code per step beyond 16 bits", 1200, 200, 11, 10, 40, 0, 0, 0},
        {"macro at infinity: no range, nothing wraps", 200, 200, 50, 10, 128, 1, 200, 0},
        // d = 1000: initial 200 - 450 < 0 -> 0; 1650 / 1 step of Q 39 = 64350.
        {"largest code per step that fits", 1200, 200, 11, 10, 39, 1, 0, 64350},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fixtures::Gc5025a f;
        f.macro = k.macro;
        f.infinity = k.infinity;
        tuning.setSteps(3, k.bound, k.reference, k.q);
        // What an earlier calibration left, to show that a refusal programs nothing.
        tuning.setInitialCode(0x1234);
        tuning.setCodePerStep(0x4321);
        const RunResult r = run(f);
        EXPECT_EQ(r.focus, k.done);
        if (k.done) {
            EXPECT_EQ(tuning.initialCode(), k.initial);
            EXPECT_EQ(tuning.codePerStep(), k.perStep);
        } else {
            EXPECT_EQ(tuning.initialCode(), 0x1234);
            EXPECT_EQ(tuning.codePerStep(), 0x4321);
        }
    }
}

TEST_F(Gc5025aCalibration, FocusRefusalsAndNullArguments) {
    // Loads a valid calibration first, so that the refusals below come from the tuning record
    // alone.
    run(fixtures::Gc5025a{});
    c.setTuning(nullptr);
    EXPECT_EQ(callFocus(m, c.record()), 1) << "a null tuning record answers 1 in this module";
    c.setTuning(tuning.record());
    // A bound of 7 against a reference of 7 gives 7 - 7 = 0 steps, which has to be refused because
    // the count is a divisor.
    tuning.setLastRegion(0);
    tuning.setStepBound(0, 7);
    tuning.setReferenceBound(7);
    standin::clearLog();
    EXPECT_EQ(callFocus(m, c.record()), 0);
    EXPECT_TRUE(standin::logContains("morvik gc5025a Invalid total_steps count = 0"));

    OutSetting out;
    EXPECT_EQ(callRawData(m, c.record(), nullptr), -1);
    EXPECT_EQ(callRawData(m, nullptr, out.record()), -1);
    EXPECT_TRUE(standin::logContains("failed Null pointer"));
}

}  // namespace
}  // namespace camd::eeprom
