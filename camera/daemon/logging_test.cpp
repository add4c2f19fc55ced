// Logging of the camera libraries: one tag, the error priority, the three prefixes, and LOW and
// DBG lines gated by a level read once from the debug properties.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "camera/standin_platform.h"
#include "eeprom_view.h"
#include "fixtures.h"
#include "library_paths.h"

namespace camd::eeprom {
namespace {

namespace fs = std::filesystem;

// A private copy of a library, so that its cached log level starts unset.
class FreshCopy {
  public:
    explicit FreshCopy(const char* path) {
        static int serial = 0;
        dir_ = fs::temp_directory_path() /
               ("camera_log_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(dir_);
        copy_ = dir_ / fs::path(path).filename();
        fs::copy_file(path, copy_);
    }
    ~FreshCopy() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path() const { return copy_.string(); }

  private:
    fs::path dir_;
    fs::path copy_;
};

constexpr const char* kGlobal = "persist.camera.global.debug";
constexpr const char* kSensor = "persist.camera.sensor.debug";

// Runs the fx219bh items step, which logs at LOW, and a format with no valid module group,
// which logs an error line; then the LOW group-selection line.
int lowLinesAfterRun(const std::string& global, const std::string& sensor) {
    standin::clearProperties();
    if (!global.empty()) {
        standin::setProperty(kGlobal, global);
    }
    if (!sensor.empty()) {
        standin::setProperty(kSensor, sensor);
    }
    FreshCopy copy(kLibPramoImx219Fx219bhEeprom);
    Module m(copy.path(), "pramo_imx219_fx219bh_eeprom_open_lib");
    EXPECT_NE(m.table, nullptr) << m.lib.error();
    if (m.table == nullptr) {
        return -1;
    }
    standin::clearLog();
    Control c;
    fixtures::Fx219bh f;
    f.moduleFlag = 0;
    c.setRaw(fixtures::build(f));
    runCalibration(m, c);
    runCalibration(m, c);
    int low = 0;
    for (const auto& line : standin::logLines()) {
        if (line.text.rfind("<SENSOR><  LOW> ", 0) == 0) {
            ++low;
        }
    }
    EXPECT_LE(standin::propertyReads(kGlobal), 1) << "the level is read once";
    EXPECT_LE(standin::propertyReads(kSensor), 1);
    EXPECT_GE(standin::propertyReads(kGlobal), 1);
    return low;
}

TEST(CameraLogging, LevelsGateLowLines) {
    struct Case {
        const char* global;
        const char* sensor;
        bool low;
    };
    for (const Case& k : {Case{"", "", false}, Case{"3", "", false}, Case{"4", "", true},
                          Case{"0", "5", true}, Case{"6", "0", true}, Case{"7", "9", false},
                          Case{"-1", "9", false}, Case{"junk", "4", true}}) {
        SCOPED_TRACE(testing::Message()
                     << "global '" << k.global << "' sensor '" << k.sensor << "'");
        const int low = lowLinesAfterRun(k.global, k.sensor);
        if (k.low) {
            EXPECT_GT(low, 0);
        } else {
            EXPECT_EQ(low, 0);
        }
    }
}

TEST(CameraLogging, EveryLineHasTheTagPriorityAndPrefix) {
    standin::clearProperties();
    standin::setProperty(kGlobal, "6");
    FreshCopy copy(kLibGc5025aEeprom);
    Module m(copy.path(), "gc5025a_eeprom_open_lib");
    ASSERT_NE(m.table, nullptr) << m.lib.error();
    standin::clearLog();
    Control c;
    fixtures::Gc5025a f;
    f.wbValid = false;
    c.setRaw(fixtures::build(f));
    runCalibration(m, c);
    const auto lines = standin::logLines();
    ASSERT_FALSE(lines.empty());
    const std::regex prefix(R"(^<SENSOR><(ERROR|  LOW|  DBG)> [A-Za-z_][A-Za-z_0-9]*: [0-9]+: )");
    for (const auto& line : lines) {
        EXPECT_EQ(line.priority, 6) << line.text;
        EXPECT_EQ(line.tag, "lu-metra") << line.text;
        EXPECT_TRUE(std::regex_search(line.text, prefix)) << line.text;
    }
    EXPECT_TRUE(standin::logContains("<SENSOR><ERROR> decodeWhiteBalance: "));
}

}  // namespace
}  // namespace camd::eeprom
