// Doubles of the drivers' start-up steps (clock set-up, PMIC bring-up, charger calls), for the
// tests of the start-up order; the drivers' own tests link the real steps instead.
#include <cstdio>
#include <string>

#include "programmer/platform/clock/clock.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/testing/platform_test_support.h"

using platform_test::fakes;

namespace {
void called(const std::string& name) {
    platform_test::note_call(name);
}
}  // namespace

void clock_pre_init() {
    called("clock_pre_init");
}
void clock_init() {
    called("clock_init");
}
uint32_t clock_pre_ddr_init(uint32_t max_level) {
    called("clock_pre_ddr_init(" + std::to_string(max_level) + ")");
    return fakes().clock_pre_ddr_result;
}
uint32_t clock_init_level(uint32_t first, uint32_t last) {
    called("clock_init_level(" + std::to_string(first) + "," + std::to_string(last) + ")");
    return first < 5 ? fakes().clock_init_level_result[first] : 0;
}
uint32_t pm_device_init() {
    called("pm_device_init");
    return fakes().pm_device_init_result;
}
uint32_t pm_sbl_init() {
    called("pm_sbl_init");
    // The real step brings the SPMI side up; reset and power-off need it.
    (void)pm_bus_ready();
    return fakes().pm_sbl_init_result;
}
uint32_t pm_chg_set_input_limits(uint32_t pmic, uint32_t periph, uint32_t a, uint32_t b,
                                 uint32_t mode) {
    char text[96];
    snprintf(text, sizeof text, "pm_chg_set_input_limits(%u,%u,%u,%u,%u)", pmic, periph, a, b,
             mode);
    called(text);
    fakes().charger.push_back(text);
    return 0;
}
uint32_t pm_chg_enable(uint32_t pmic, uint32_t periph, uint32_t enable) {
    char text[64];
    snprintf(text, sizeof text, "pm_chg_enable(%u,%u,%u)", pmic, periph, enable);
    called(text);
    fakes().charger.push_back(text);
    return 0;
}
