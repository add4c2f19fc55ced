// Calibration of the imx219 fx219bh, ov5695 f5695ak, imx219 l219a00 and hi556 modules, run as
// the framework runs it over calibration-byte fixtures.
#include <gtest/gtest.h>

#include "calibration_test.h"
#include "camera/eeprom_util.h"
#include "camera/standin_platform.h"
#include "eeprom_view.h"
#include "fixtures.h"
#include "library_paths.h"

namespace camd::eeprom {
namespace {

// The groups differ only in the data for 0x0192: 0x00 for group 0 and 0x02 for group 1. The flag
// test holds pointers to these vectors, with null meaning that no group is chosen.
const std::vector<Write> kAutoloadGroup0 = {
    {0x0190, 0x01}, {0x0191, 0x00}, {0x0192, 0x00}, {0x0193, 0x00}, {0x01a4, 0x03}};
const std::vector<Write> kAutoloadGroup1 = {
    {0x0190, 0x01}, {0x0191, 0x00}, {0x0192, 0x02}, {0x0193, 0x00}, {0x01a4, 0x03}};

// The red and blue ratios are stored sixteen times over, so every slot has to match; Gr over Gb is
// a single value.
void expectRatios(const Control& c, float rg, float bg, float grgb) {
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(c.f32(kROverG + 4 * i), rg) << "slot " << i;
        EXPECT_FLOAT_EQ(c.f32(kBOverG + 4 * i), bg) << "slot " << i;
    }
    EXPECT_FLOAT_EQ(c.f32(kGrOverGb), grgb);
}

// ---- imx219 fx219bh

class Fx219bhCalibration : public CalibrationTest<fixtures::Fx219bh> {
  protected:
    // The true tells the base to attach the tuning record, which the focus step of this module
    // fills.
    Fx219bhCalibration()
        : CalibrationTest(kLibPramoImx219Fx219bhEeprom, "pramo_imx219_fx219bh_eeprom_open_lib",
                          true) {}
};

TEST_F(Fx219bhCalibration, DecodesIdentityFocusWhiteBalanceAndAutoload) {
    fixtures::Fx219bh f;
    tuning.setSteps(2, 30, 0, 2);
    const RunResult r = run(f);
    EXPECT_TRUE(r.ran[kItems] && r.ran[kFormat] && r.ran[kFocus] && r.ran[kWhiteBalance]);
    // No lens shading call runs for this module; what it sends for the chosen group is the short
    // autoload list checked at the end.
    EXPECT_FALSE(r.ran[kLensShading]);
    EXPECT_EQ(c.u32(kIsInsensor), 1u);
    EXPECT_EQ(c.u32(kIsLsc), 0u);
    EXPECT_EQ(c.u32(kIsDpc), 0u);
    EXPECT_TRUE(standin::logContains("imx219 date=2021/3/14"));
    EXPECT_EQ(c.u16(kMacro), 400);
    EXPECT_EQ(c.u16(kInfinity), 100);
    EXPECT_EQ(c.u16(kStarting), 100);
    // 512 / 512, 256 / 512, 512 / 512.
    expectRatios(c, 1.0f, 0.5f, 1.0f);
    EXPECT_EQ(standin::appliedWhiteBalance().calls, 1);
    // Read straight from the library's exported symbol: six 16-bit values in a row, the first
    // three being the numerators of the ratios above.
    const View wb(m.lib.symbol("wb_data"));
    const uint16_t values[6] = {512, 256, 512, 500, 260, 510};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(wb.u16(2 * i), values[i]);
    }
    // d = 300: initial 100 - 93 = 7, range 471: 471 / 30 * 2.
    EXPECT_EQ(r.focus, 1);
    EXPECT_EQ(tuning.initialCode(), 7);
    // 471 / 30 truncates to 15 before Q 2 is applied, giving 30; multiplying first would give 31.
    EXPECT_EQ(tuning.codePerStep(), 30);
    EXPECT_EQ(r.raw, 0);
    EXPECT_EQ(r.out.writes(), kAutoloadGroup0);
    EXPECT_EQ(r.out.addrType(), 2u);
}

TEST_F(Fx219bhCalibration, FlagBytesSelectTheGroup) {
    struct Case {
        uint8_t flag;
        const std::vector<Write>* autoload;
    };
    // The flag is read as two-bit pairs in which 01 marks a group. 0x40 and 0x7f have 01 only in
    // bits 7-6 and give group 0; 0x50 also has it in bits 5-4 and gives group 1. 0x00 and 0x80
    // have it in neither pair, so no group is found.
    for (const Case& k : {Case{0x40, &kAutoloadGroup0}, Case{0x50, &kAutoloadGroup1},
                          Case{0x7f, &kAutoloadGroup0}, Case{0x00, nullptr}, Case{0x80, nullptr}}) {
        SCOPED_TRACE(testing::Message() << "flag 0x" << std::hex << int(k.flag));
        // A fresh record for each flag: the refused cases expect macro 0, which a 500 left by an
        // earlier pass would spoil. run attaches the raw bytes and the tuning record again.
        c = Control();
        fixtures::Fx219bh f;
        f.moduleFlag = f.focusFlag = f.wbFlag = f.lscFlag = k.flag;
        f.macro = 500;
        standin::clearLog();
        const RunResult r = run(f);
        if (k.autoload == nullptr) {
            EXPECT_TRUE(standin::logContains("Fatal error: Cann't find valid otp data!"));
            EXPECT_TRUE(standin::logContains("format calibration data failed!"));
            // Without a valid group nothing is decoded: there are no autoload writes and macro
            // keeps the 0 of the new record.
            EXPECT_EQ(r.out.size(), 0);
            EXPECT_EQ(c.u16(kMacro), 0);
        } else {
            EXPECT_EQ(r.out.writes(), *k.autoload);
            EXPECT_EQ(c.u16(kMacro), 500);
        }
    }
}

TEST_F(Fx219bhCalibration, ForeignModuleStopsBeforeFocus) {
    fixtures::Fx219bh f;
    f.moduleId = 5;
    const RunResult r = run(f);
    EXPECT_TRUE(standin::logContains("Fatal error: This isn't pramo module!"));
    EXPECT_TRUE(standin::logContains("format calibration data failed!"));
    // The wrong module id fails the format step, so focus, white balance and autoload all stay
    // empty although their own blocks are valid.
    EXPECT_EQ(c.u16(kMacro), 0);
    EXPECT_FLOAT_EQ(c.f32(kROverG), 0.0f);
    EXPECT_EQ(r.out.size(), 0);
}

TEST_F(Fx219bhCalibration, BadChecksumAndMissingFocusClearTheirFlagsForTheNextRun) {
    fixtures::Fx219bh f;
    // Two different ways to lose a block: white balance fails by its checksum, focus by a flag
    // that names no group.
    f.wbChecksumValid = false;
    f.focusFlag = 0x00;
    run(f);
    EXPECT_TRUE(standin::logContains("awb check sum failed! AWB otp data aren't valid!"));
    EXPECT_FLOAT_EQ(c.f32(kROverG), 0.0f);
    // The flags come from the last format call.
    callVoidSlot(m, kItems, c.record());
    EXPECT_EQ(c.u32(kIsWbc), 0u);
    EXPECT_EQ(c.u32(kIsAfc), 0u);
    // A good module after the bad one has to bring both flags back, which shows that the cleared
    // state does not stick in the loaded library.
    run(fixtures::Fx219bh{});
    callVoidSlot(m, kItems, c.record());
    EXPECT_EQ(c.u32(kIsWbc), 1u);
    EXPECT_EQ(c.u32(kIsAfc), 1u);
}

TEST_F(Fx219bhCalibration, FocusFallbackAndRefusals) {
    fixtures::Fx219bh f;
    // The range is normally 1.57 d, which would be 392 for d = 250. Because the initial code is
    // held at 0, the range is counted from there instead: 50 + 1.26 * 250 = 365.
    f.infinity = 50;
    f.macro = 300;
    tuning.setLastRegion(2);
    tuning.setStepBound(2, 40);
    tuning.setQValue(1);
    const RunResult r = run(f);
    // d = 250: 50 - 77.5 < 0, so initial 0 and range 50 + 315 = 365; 365 / 40.
    EXPECT_EQ(r.focus, 1);
    EXPECT_EQ(tuning.initialCode(), 0);
    // 365 / 40 truncates to 9, and Q 1 leaves it unchanged.
    EXPECT_EQ(tuning.codePerStep(), 9);

    // Macro below infinity has no range to spread: refused, the tuning stays as it was.
    f.infinity = 300;
    // d is now 100 - 300 = -200. The 0 and 9 checked next are the results of the run before, so a
    // refusal must not write the tuning at all.
    f.macro = 100;
    EXPECT_EQ(run(f).focus, 0);
    EXPECT_EQ(tuning.initialCode(), 0);
    EXPECT_EQ(tuning.codePerStep(), 9);

    c.setTuning(nullptr);
    // A null tuning record answers 0 in this module, whereas hi556 answers 1; callers can't rely
    // on one value for both.
    EXPECT_EQ(callFocus(m, c.record()), 0);
    EXPECT_TRUE(
        standin::logContains("failed NULL pointer detected ectrl->eeprom_afchroma.af_driver_ptr"));
    EXPECT_EQ(callFocus(m, nullptr), 0);
    EXPECT_TRUE(standin::logContains("failed NULL pointer detected e_ctrl"));
    OutSetting out;
    // The raw-data call returns -1 for either null argument and names the one at fault in its log
    // line.
    EXPECT_EQ(callRawData(m, nullptr, out.record()), -1);
    EXPECT_TRUE(standin::logContains("failed NULL pointer detected: e_ctrl : "));
    EXPECT_EQ(callRawData(m, c.record(), nullptr), -1);
    EXPECT_TRUE(standin::logContains("failed NULL pointer detected: data : "));
}

// ---- ov5695 f5695ak

class F5695akCalibration : public CalibrationTest<fixtures::F5695ak> {
  protected:
    // The false means that run attaches no tuning record, since this module has no focus slot.
    F5695akCalibration()
        : CalibrationTest(kLibPramoF5695akEeprom, "pramo_f5695ak_eeprom_open_lib", false) {}
};

TEST_F(F5695akCalibration, GoldenModuleNeedsNoGains) {
    const RunResult r = run(fixtures::F5695ak{});
    EXPECT_TRUE(r.ran[kItems] && r.ran[kFormat] && r.ran[kRawData]);
    // These slots do not run for this module: its white balance correction goes out as register
    // writes from the raw-data call.
    EXPECT_FALSE(r.ran[kFocus] || r.ran[kWhiteBalance] || r.ran[kLensShading]);
    EXPECT_EQ(c.u32(kIsInsensor), 1u);
    EXPECT_EQ(c.u32(kIsWbc), 0u);
    // 0x400 is 1024, a gain of one. With the ratio at its golden value, 258000 / 258 = 1000, and
    // 1000 * 1024 / 1000 = 1024.
    EXPECT_TRUE(standin::logContains("R_gain=0x400,G_gain=0x400,B_gain=0x400"));
    EXPECT_TRUE(standin::logContains("Temor :module id = 6"));
    EXPECT_EQ(r.raw, 0);
    // A gain of 0x400 produces no write, so a golden module leaves the setting empty and the call
    // still succeeds.
    EXPECT_EQ(r.out.size(), 0);
    EXPECT_EQ(r.out.addrType(), 2u);
    const View otp(m.lib.symbol("otp_data"));
    // Bytes 0, 4 and 6 hold the module id 6 and the ratios 258 and 333, which are the golden ones
    // for that id.
    EXPECT_EQ(otp.u16(0), 6);
    EXPECT_EQ(otp.u16(2), 2);
    EXPECT_EQ(otp.u16(4), 258);
    EXPECT_EQ(otp.u16(6), 333);
    EXPECT_FLOAT_EQ(c.f32(kROverG), 0.0f) << "in-sensor: no ratios stored";
}

TEST_F(F5695akCalibration, LowRatiosRaiseRedAndBlueOnly) {
    // The three flags put 01 into bits 7-6, 5-4 and 3-2 in turn, so the cases also cover three
    // different groups. The module id selects the golden pair that rg and bg are measured against.
    struct Case {
        uint8_t flag;
        uint8_t moduleId;
        uint16_t rg, bg;
        std::vector<Write> writes;
    };
    // Module 6: 258000 / 232 = 1112 -> 1112 * 1024 / 1000 = 1138; 333000 / 300 = 1110 -> 1136.
    // Other modules: golden 268000 and 347000; 241 -> 1112 -> 1138, 312 -> 1112 -> 1138.
    // A ratio above golden lowers the base: 268000 / 300 = 893 is the base, G = 1146.
    const std::vector<Case> cases = {
        {0x40, 6, 232, 300, {{0x5019, 0x04}, {0x501a, 0x72}, {0x501d, 0x04}, {0x501e, 0x70}}},
        {0x10, 3, 241, 312, {{0x5019, 0x04}, {0x501a, 0x72}, {0x501d, 0x04}, {0x501e, 0x72}}},
        {0x04, 3, 300, 312, {{0x501b, 0x04}, {0x501c, 0x7a}, {0x501d, 0x04}, {0x501e, 0xfb}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "flag 0x" << std::hex << int(k.flag));
        fixtures::F5695ak f;
        f.flag = k.flag;
        f.moduleId = k.moduleId;
        f.rg = k.rg;
        f.bg = k.bg;
        const RunResult r = run(f);
        // Each gain goes out as a high and a low byte at neighbouring addresses: 1138 is 0x472,
        // sent as 0x04 and 0x72. Gains of 0x400 are left out, so the first two cases have no green
        // writes. In the third, red is the base and is left out, while blue is 1112 * 1024 / 893 =
        // 1275, or 0x4fb.
        EXPECT_EQ(r.out.writes(), k.writes);
    }
}

TEST_F(F5695akCalibration, NoValidGroupEndsTheCall) {
    fixtures::F5695ak f;
    // 0xc0 has 11 in its top pair and 00 in the others, so no pair reads 01 and the group index
    // stays -1.
    f.flag = 0xc0;
    const RunResult r = run(f);
    EXPECT_TRUE(standin::logContains("group_index:-1"));
    EXPECT_TRUE(standin::logContains("invalid or empty opt data"));
    EXPECT_TRUE(standin::logContains("invalid or empty awb data"));
    EXPECT_TRUE(standin::logContains("read wbdata failed"));
    EXPECT_EQ(r.out.size(), 0);
}

TEST_F(F5695akCalibration, NullArgumentToRawDataIsAFailure) {
    OutSetting out;
    // Both arguments are checked separately; a valid one beside a null one doesn't help.
    EXPECT_EQ(callRawData(m, nullptr, out.record()), -1);
    EXPECT_EQ(callRawData(m, c.record(), nullptr), -1);
    EXPECT_TRUE(standin::logContains("failed NULL pointer detected"));
}

// ---- imx219 l219a00

class L219a00Calibration : public CalibrationTest<fixtures::L219a00> {
  protected:
    // No focus slot here either, so no tuning record is attached.
    L219a00Calibration()
        : CalibrationTest(kLibDelsaImx219L219a00Eeprom, "delsa_imx219_l219a00_eeprom_open_lib",
                          false) {}
};

TEST_F(L219a00Calibration, PageZeroWhiteBalanceAndAutoloadGroup) {
    const RunResult r = run(fixtures::L219a00{});
    EXPECT_TRUE(r.ran[kItems] && r.ran[kFormat] && r.ran[kWhiteBalance] && r.ran[kRawData]);
    // The items slot is called once more by hand, so that the record shows the flags as they stand
    // after decoding.
    callVoidSlot(m, kItems, c.record());
    EXPECT_EQ(c.u32(kIsInsensor), 1u);
    EXPECT_EQ(c.u32(kIsWbc), 1u);
    EXPECT_EQ(c.u32(kIsAfc), 0u);
    EXPECT_TRUE(standin::logContains("delsa_imx219_l219a00 date=2020-11-2"));
    // 512 / 1024, 1024 / 1024, 1 / (2048 / 1024).
    expectRatios(c, 0.5f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(standin::appliedWhiteBalance().grOverGb, 0.5f);
    EXPECT_EQ(r.out.writes(), kAutoloadGroup0);
}

TEST_F(L219a00Calibration, PageAndGroupSelection) {
    fixtures::L219a00 f;
    // 0x80 has no 01 in its pairs, so page 0 is passed over; 0x10 has it in bits 5-4 and page 1 is
    // used.
    f.page0Flag = 0x80;
    f.page1Flag = 0x10;
    f.rOverGr = 2048;
    // The stored ratio is inverted, so 0 can't be divided by; the expected result for it is 1.0.
    f.gbOverGr = 0;
    f.lscFlag0 = 0x00;
    // The shading flags are separate from the page flags. 0x55 has 01 in each pair, and with the
    // first flag at 0x00 the output is group 1.
    f.lscFlag1 = 0x55;
    RunResult r = run(f);
    expectRatios(c, 2.0f, 1.0f, 1.0f);
    EXPECT_EQ(r.out.writes(), kAutoloadGroup1);

    // With neither shading flag valid, the autoload list is empty.
    f.lscFlag1 = 0x80;
    standin::clearLog();
    r = run(f);
    EXPECT_TRUE(standin::logContains("Fatal error: Cann't find valid otp data!"));
    EXPECT_EQ(r.out.size(), 0);
}

TEST_F(L219a00Calibration, ForeignModuleClearsTheWhiteBalanceFlag) {
    fixtures::L219a00 f;
    // Neither page carries a valid flag, which this module reports as a foreign module rather than
    // as empty data.
    f.page0Flag = 0x80;
    f.page1Flag = 0x00;
    run(f);
    EXPECT_TRUE(standin::logContains("This isn't delsa's module!"));
    callVoidSlot(m, kItems, c.record());
    EXPECT_EQ(c.u32(kIsWbc), 0u);
    // The default fixture has a valid page, so the flag cleared by the run before must be set
    // again.
    run(fixtures::L219a00{});
    callVoidSlot(m, kItems, c.record());
    EXPECT_EQ(c.u32(kIsWbc), 1u);
    OutSetting out;
    EXPECT_EQ(callRawData(m, c.record(), nullptr), -1);
}

// ---- hi556 (our layout)

class Hi556Calibration : public CalibrationTest<fixtures::Hi556> {
  protected:
    // The focus step needs the tuning record, hence true.
    Hi556Calibration() : CalibrationTest(kLibHi556Eeprom, "hi556_eeprom_open_lib", true) {}
};

TEST_F(Hi556Calibration, DecodesEveryBlockOfEitherGroup) {
    // Both groups have to decode to the same values, so the checks below are shared by the two
    // passes.
    for (uint8_t flag : {0x40, 0x50}) {
        SCOPED_TRACE(testing::Message() << "flag 0x" << std::hex << int(flag));
        fixtures::Hi556 f;
        f.moduleFlag = f.wbFlag = f.afFlag = f.lscFlag = flag;
        // Sets the applied-call counters back; without it the second pass would count 2 where 1 is
        // expected.
        standin::resetApplied();
        tuning.setSteps(1, 70, 0, 1);
        const RunResult r = run(f);
        EXPECT_TRUE(r.ran[kLensShading]);
        // This module has no raw-data call, so its results show only in the control record, the
        // tuning record and the applied values.
        EXPECT_FALSE(r.ran[kRawData]);
        // 614 / 1024, 512 / 1024, 1 / (1024 / 1024).
        expectRatios(c, 614 / 1024.0f, 0.5f, 1.0f);
        EXPECT_EQ(c.u16(kMacro), 420);
        EXPECT_EQ(c.u16(kInfinity), 120);
        EXPECT_EQ(c.u16(kStarting), 120);
        for (size_t t = 0; t < 4; ++t) {
            EXPECT_EQ(c.meshSize(t), 221);
            EXPECT_EQ(c.mesh(t, 2, 100), fixtures::meshValue(100, 2));
        }
        EXPECT_EQ(standin::appliedLensShading().calls, 1);
        EXPECT_EQ(standin::appliedWhiteBalance().calls, 1);
        // d = 300: initial 120 - 180 < 0 -> 0; range 630 / 70.
        EXPECT_EQ(r.focus, 1);
        EXPECT_EQ(tuning.initialCode(), 0);
        // 630 / 70 is exactly 9, and Q 1 keeps it.
        EXPECT_EQ(tuning.codePerStep(), 9);
        const View wb(m.lib.symbol("wb_data"));
        EXPECT_EQ(wb.u16(6), 600) << "golden r/gr";
    }
}

TEST_F(Hi556Calibration, FailedBlocksClearTheirFlags) {
    fixtures::Hi556 f;
    // White balance and shading fail by checksum, focus by its flag; each has its own log line and
    // its own cleared flag.
    f.wbChecksumValid = false;
    f.afFlag = 0x00;
    f.lscChecksumValid = false;
    run(f);
    EXPECT_TRUE(standin::logContains("hi556 awb checksum failed!"));
    EXPECT_TRUE(standin::logContains("hi556 af otp data is Empty/Invalid!"));
    EXPECT_TRUE(standin::logContains("hi556 lsc checksum failed!"));
    callVoidSlot(m, kItems, c.record());
    EXPECT_EQ(c.u32(kIsWbc), 0u);
    EXPECT_EQ(c.u32(kIsAfc), 0u);
    EXPECT_EQ(c.u32(kIsLsc), 0u);
    // The mesh sizes stay 0 after a failed checksum, unlike gc5025a, which stores them before it
    // checks.
    EXPECT_EQ(c.meshSize(0), 0);
    c.setTuning(nullptr);
    // With no tuning record there is nothing to program, and this module answers 1.
    EXPECT_EQ(callFocus(m, c.record()), 1);
}

}  // namespace
}  // namespace camd::eeprom

namespace camd::eeprom {
namespace {

// One module to run: name labels a failure, path and entry open the library, raw is the
// calibration image given to it.
struct Written {
    const char* name;
    const char* path;
    const char* entry;
    std::vector<uint8_t> raw;
};

// A full calibration run writes the control record only where the framework expects results.
TEST(EepromControlRecord, LibrariesWriteOnlyTheFrameworksFields) {
    fixtures::Gc5025a gc;
    // A revision other than 0, so that the write to kSensorRevision leaves a visible byte.
    gc.revision = 1;
    const std::vector<Written> modules = {
        {"gc5025a", kLibGc5025aEeprom, "gc5025a_eeprom_open_lib", fixtures::build(gc)},
        {"hi556", kLibHi556Eeprom, "hi556_eeprom_open_lib", fixtures::build(fixtures::Hi556{})},
        {"fx219bh", kLibPramoImx219Fx219bhEeprom, "pramo_imx219_fx219bh_eeprom_open_lib",
         fixtures::build(fixtures::Fx219bh{})},
        {"f5695ak", kLibPramoF5695akEeprom, "pramo_f5695ak_eeprom_open_lib",
         fixtures::build(fixtures::F5695ak{})},
        {"l219a00", kLibDelsaImx219L219a00Eeprom, "delsa_imx219_l219a00_eeprom_open_lib",
         fixtures::build(fixtures::L219a00{})},
    };
    // Half-open byte ranges: the first offset is included, the second is not. The two pointer
    // ranges are there because the test itself stores the raw and tuning addresses. The others
    // cover the flags, the ratios through the focus distances, the shading tables and the sensor
    // revision.
    const std::vector<std::pair<size_t, size_t>> allowed = {
        {kRawPointer, kRawPointer + kPtr}, {kTuningPointer, kTuningPointer + kPtr},
        {kIsInsensor, kWord224 + 4},       {kROverG, kStarting + 2},
        {kLsc, kLsc + 4 * kLscTableSize},  {kSensorRevision, kSensorRevision + 4}};
    for (const Written& w : modules) {
        SCOPED_TRACE(w.name);
        // Opened anew in each pass and closed at its end, so state kept inside one library can't
        // reach the next module's check.
        Module m(w.path, w.entry);
        ASSERT_NE(m.table, nullptr) << m.lib.error();
        Control c;
        Tuning tuning;
        c.setRaw(w.raw);
        // Attached for all five modules, also the two without a focus slot, so the same pointer
        // range applies throughout.
        c.setTuning(tuning.record());
        runCalibration(m, c);
        const View v = c.view();
        for (size_t i = 0; i < kControlSize; ++i) {
            // A byte passes if it still has the 0 of a new record or lies in one of the allowed
            // ranges.
            bool ok = v.u8(i) == 0;
            for (const auto& a : allowed) {
                ok = ok || (i >= a.first && i < a.second);
            }
            if (!ok) {
                ADD_FAILURE() << "control byte " << i << " written";
                // Stops at the first stray byte, so a misplaced block gives one failure per module
                // instead of hundreds.
                break;
            }
        }
        // Keeps the test from passing on a run that did nothing: an untouched record would satisfy
        // the byte check above, but its flags would add up to 0.
        EXPECT_NE(c.u32(kIsInsensor) + c.u32(kIsWbc), 0u) << "the flags were set";
    }
}

}  // namespace
}  // namespace camd::eeprom
