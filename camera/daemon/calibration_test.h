// Test fixture for one EEPROM library: opened once per test, run over a module's calibration bytes
// as the framework runs it.
#pragma once

#include <gtest/gtest.h>

#include "camera/eeprom_util.h"
#include "camera/standin_platform.h"
#include "eeprom_view.h"
#include "fixtures.h"

namespace camd::eeprom {

template <class Layout>
class CalibrationTest : public ::testing::Test {
  protected:
    // Modules without a focus slot get no actuator tuning record, as from the framework.
    CalibrationTest(const char* path, const char* entry, bool withTuning)
        : m(path, entry), withTuning_(withTuning) {}

    void SetUp() override {
        ASSERT_TRUE(m.lib.loaded()) << m.lib.error();
        ASSERT_NE(m.table, nullptr) << m.lib.error();
        standin::clearLog();
        standin::resetApplied();
    }
    RunResult run(const Layout& f) {
        c.setRaw(fixtures::build(f));
        if (withTuning_) {
            c.setTuning(tuning.record());
        }
        return runCalibration(m, c);
    }

    Module m;
    Control c;
    Tuning tuning;

  private:
    bool withTuning_;
};

}  // namespace camd::eeprom
