// Each EEPROM library's calibration function table, read by the framework's offsets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "eeprom_view.h"
#include "library_paths.h"

namespace camd::eeprom {
namespace {

enum SlotUse { kUnset, kOwn, kUtility };

struct TableExpect {
    const char* name;
    const char* path;
    const char* entry;
    std::array<SlotUse, 6> slots;
    std::vector<Power> up, down;
    uint32_t word;
    uint32_t slave;
    std::vector<MemoryOp> memoryMap;
};

const std::vector<Power> kImxUp = {{1, 0, 0, 1}, {2, 1, 0, 0},         {2, 2, 0, 0}, {2, 0, 0, 1},
                                   {2, 3, 0, 1}, {0, 0, 24000000, 10}, {1, 0, 2, 5}};
const std::vector<Power> kImxDown = {{0, 0, 0, 5}, {1, 0, 0, 0}, {2, 3, 0, 0},
                                     {2, 0, 0, 0}, {2, 2, 0, 0}, {2, 1, 0, 0}};

std::vector<MemoryOp> gcMap() {
    std::vector<MemoryOp> m;
    for (int i = 0; i < 3; ++i) {
        m.push_back({0xfe, 1, 0x01, 1, 0, 1});
    }
    const uint32_t regs[6][2] = {{0xf7, 0x01}, {0xf8, 0x11}, {0xf9, 0x00},
                                 {0xfa, 0xb0}, {0xfc, 0x2e}, {0xd4, 0x80}};
    for (const auto& r : regs) {
        m.push_back({r[0], 1, r[1], 1, 0, 1});
    }
    m.push_back({0x000, 2, 0x80, 1, 3, 1});
    m.push_back({0x400, 2, 0x80, 1, 3, 1});
    return m;
}

std::vector<MemoryOp> hiMap() {
    return {{0x0a02, 2, 0x01, 1, 0, 0}, {0x0a00, 2, 0x00, 1, 0, 100}, {0x0f02, 2, 0x00, 1, 0, 0},
            {0x011a, 2, 0x01, 1, 0, 0}, {0x011b, 2, 0x09, 1, 0, 0},   {0x0d04, 2, 0x01, 1, 0, 0},
            {0x0d00, 2, 0x07, 1, 0, 0}, {0x003e, 2, 0x10, 1, 0, 0},   {0x0a00, 2, 0x01, 1, 0, 0},
            {0x0a00, 2, 0x01, 1, 0, 0}, {0x010a, 2, 0x04, 1, 0, 0},   {0x010b, 2, 0x01, 1, 0, 0},
            {0x0102, 2, 0x01, 1, 0, 0}, {0x0108, 2, 0x4a, 1, 2, 0},   {0x0a00, 2, 0x00, 1, 0, 100},
            {0x003e, 2, 0x00, 1, 0, 0}, {0x0a00, 2, 0x01, 1, 0, 0}};
}

std::vector<TableExpect> allTables() {
    return {
        {"gc5025a",
         kLibGc5025aEeprom,
         "gc5025a_eeprom_open_lib",
         {kOwn, kOwn, kOwn, kUtility, kUtility, kOwn},
         {{1, 1, 0, 1},
          {1, 0, 0, 5},
          {2, 1, 0, 1},
          {2, 0, 0, 5},
          {2, 2, 0, 1},
          {1, 1, 2, 5},
          {1, 0, 2, 10},
          {0, 0, 24000000, 10}},
         {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 0}, {2, 2, 0, 0}, {2, 1, 0, 0}},
         1,
         0x6e,
         gcMap()},
        {"hi556",
         kLibHi556Eeprom,
         "hi556_eeprom_open_lib",
         {kOwn, kOwn, kOwn, kUtility, kUtility, kUnset},
         {{1, 0, 0, 1},
          {2, 1, 0, 0},
          {2, 2, 0, 0},
          {2, 0, 0, 0},
          {0, 0, 24000000, 1},
          {1, 0, 2, 1}},
         {{1, 0, 0, 0}, {0, 0, 0, 1}, {2, 0, 0, 0}, {2, 2, 0, 0}, {2, 1, 0, 0}},
         1,
         0x50,
         hiMap()},
        {"fx219bh",
         kLibPramoImx219Fx219bhEeprom,
         "pramo_imx219_fx219bh_eeprom_open_lib",
         {kOwn, kOwn, kOwn, kUtility, kUnset, kOwn},
         kImxUp,
         kImxDown,
         0,
         0x20,
         {{0x3204, 2, 0x40, 1, 2, 1}}},
        {"f5695ak",
         kLibPramoF5695akEeprom,
         "pramo_f5695ak_eeprom_open_lib",
         {kOwn, kOwn, kUnset, kUnset, kUnset, kOwn},
         {{1, 0, 0, 1},
          {2, 1, 0, 0},
          {2, 2, 0, 0},
          {2, 0, 0, 1},
          {0, 0, 24000000, 10},
          {1, 0, 2, 5}},
         {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 0}, {2, 2, 0, 0}, {2, 1, 0, 5}},
         0,
         0x20,
         {{0x0000, 2, 0x10, 1, 2, 1}}},
        {"l219a00",
         kLibDelsaImx219L219a00Eeprom,
         "delsa_imx219_l219a00_eeprom_open_lib",
         {kOwn, kOwn, kUnset, kUtility, kUnset, kOwn},
         kImxUp,
         kImxDown,
         0,
         0x20,
         {{0x3204, 2, 0x40, 1, 2, 1}}},
    };
}

void PrintTo(const TableExpect& e, std::ostream* os) {
    *os << e.name;
}

class EepromTableTest : public ::testing::TestWithParam<TableExpect> {};

TEST_P(EepromTableTest, TableMatchesTheFrameworkLayout) {
    const TableExpect& e = GetParam();
    Module m(e.path, e.entry);
    ASSERT_TRUE(m.lib.loaded()) << m.lib.error();
    ASSERT_NE(m.table, nullptr);
    EXPECT_EQ(m.table, m.lib.callEntry(e.entry));
    void* wb = dlsym(RTLD_DEFAULT, "eeprom_whitebalance_calibration");
    void* lsc = dlsym(RTLD_DEFAULT, "eeprom_lensshading_calibration");
    ASSERT_NE(wb, nullptr);
    for (size_t s = 0; s < 6; ++s) {
        SCOPED_TRACE(testing::Message() << "slot " << s + 1);
        switch (e.slots[s]) {
            case kUnset:
                EXPECT_EQ(m.slotFn(s), nullptr);
                break;
            case kOwn:
                EXPECT_NE(m.slotFn(s), nullptr);
                EXPECT_NE(m.slotFn(s), wb);
                EXPECT_NE(m.slotFn(s), lsc);
                break;
            case kUtility:
                EXPECT_EQ(m.slotFn(s), s == kWhiteBalance ? wb : lsc);
                break;
        }
    }
    EXPECT_EQ(m.slotFn(6), nullptr);
    EXPECT_EQ(m.slotFn(7), nullptr);
    const View v = m.view();
    EXPECT_EQ(readPower(v, kPowerUp), e.up);
    EXPECT_EQ(readPower(v, kPowerDown), e.down);
    EXPECT_EQ(v.u32(kWord), e.word);
    EXPECT_EQ(v.u32(kSlave), e.slave);
    EXPECT_EQ(readMemoryMap(v), e.memoryMap);
}

INSTANTIATE_TEST_SUITE_P(Modules, EepromTableTest, ::testing::ValuesIn(allTables()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace camd::eeprom
