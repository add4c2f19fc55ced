// PMIC peripheral drivers: the target property directories, the settings list and its
// self-test, the PBS version, the type-C and USB input state.
#include <cstdio>

#include "programmer/platform/boot_log.h"
#include "programmer/platform/framework/device_ids.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/pmic/pmic_regs.h"
#include "programmer/platform/spmi/spmi.h"

namespace {

// The charger PMIC's type-C block: slave, register base and the status register's offset.
struct typec_desc {
    uint32_t slave;
    uint16_t base;
    uint16_t status;
};
constexpr typec_desc typec = {2, PM_TYPEC_BASE, PM_TYPEC_STATUS_OFFSET};
constexpr uint32_t input_slave = 2;

void log_value(const char* format, uint32_t a, uint32_t b) {
    char line[96];
    snprintf(line, sizeof line, format, a, b);
    boot_log_message(line);
}

// The settings list of the target directory: pairs of words. False when there is none.
bool settings(const uint32_t** words, uint32_t* pairs) {
    drv_prop_value_rec v{};
    if (!pm_drv.target_found || drv_prop_value(&pm_drv.target_dir, "pm_set_val", 0, &v) != 0 ||
        v.kind != PROP_KIND_POINTER || v.length < 1) {
        return false;
    }
    *words = static_cast<const uint32_t*>(v.ptr);
    *pairs = (v.length - 1) / 2;
    return true;
}

struct setting {
    uint32_t kind;
    uint32_t slave;
    uint16_t addr;
    uint8_t value;
};
setting decode(const uint32_t* w) {
    return {w[0] >> 24, (w[0] >> 16) & 0xff, static_cast<uint16_t>(w[0]),
            static_cast<uint8_t>(w[1])};
}

}  // namespace

uint32_t pm_target_props_init() {
    (void)drv_props_by_name(DEVICE_NAME_PMIC_COMMON, &pm_drv.common_dir);
    bool match = true;
    for (uint32_t slot = 0; slot < PM_MAX_SLOTS; ++slot) {
        match = match && pm_drv.models[slot].model == pm_target.models[slot];
    }
    pm_drv.target_found =
        match && drv_props_by_name(pm_target.directory, &pm_drv.target_dir) == 0 ? 1 : 0;
    if (!pm_drv.target_found) {
        boot_log_message("PMIC:  Initialization failed hProp_target handle retrieval!");
    }
    return 0;
}

uint32_t pm_set_val() {
    boot_log_message("PM_SET_VAL:Start");
    const uint32_t* w = nullptr;
    uint32_t n = 0;
    if (!settings(&w, &n)) {
        boot_log_message("PM_SET_VAL:Skip");
        return 0;
    }
    uint32_t result = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const setting s = decode(w + 2 * i);
        if (s.kind == PM_SETTING_REG) {
            result |= pm_write_byte(s.slave, s.addr, s.value, 0);
        }
    }
    log_value("PM_SET_VAL:End:%d", result, 0);
    return result;
}

uint32_t pm_pbs_get(uint32_t slot) {
    uint8_t version = 0;
    const uint32_t r = pm_read_byte(2 * slot, PM_PBS_RAM_VERSION, &version, 0);
    if (r == 0) {
        log_value("PBS_GET:%d:0x%X", slot, version);
    }
    return r;
}

uint32_t pm_config_selftest() {
    const uint32_t* w = nullptr;
    uint32_t n = 0;
    if (!settings(&w, &n)) {
        return 0;
    }
    uint32_t result = 0;
    char line[96];
    for (uint32_t i = 0; i < n; ++i) {
        const setting s = decode(w + 2 * i);
        if (s.kind == PM_SETTING_PBS) {
            snprintf(line, sizeof line, "PBS:%d:0x%X,0x%X", static_cast<int>(s.slave), s.addr,
                     s.value);
            boot_log_message(line);
            continue;
        }
        uint8_t got = 0;
        const uint32_t r = pm_read_byte(s.slave, s.addr, &got, 0);
        result |= r;
        snprintf(line, sizeof line, "%s:%d,0x%X,set:0x%X,get:0x%X",
                 r == 0 && got == s.value ? "PASS" : "VIOLATION", static_cast<int>(s.slave), s.addr,
                 s.value, got);
        boot_log_message(line);
    }
    return result;
}

uint32_t pm_typec_cc_state(uint32_t* state) {
    if (state == nullptr) {
        return PM_ERR_NO_STATE;
    }
    if (!spmi_has_channel(typec.slave, typec.base >> 8)) {
        return PM_ERR_NO_TYPEC;
    }
    uint8_t status = 0;
    if (pm_read_byte(typec.slave, typec.base + typec.status, &status, 0) != 0) {
        return PM_ERR_BUS;
    }
    *state = (status & PM_TYPEC_NOTHING) ? 1 : (status & PM_TYPEC_CC2) ? 3 : 2;
    return 0;
}

uint32_t pm_usb_input_state(uint32_t* state) {
    if (state == nullptr) {
        return PM_ERR_NO_STATE;
    }
    uint8_t v = 0;
    if (pm_read_masked(input_slave, PM_USB_INPUT_STATUS, PM_USB_INPUT_MASK, &v, 0) != 0) {
        return PM_ERR_BUS;
    }
    *state = v == 0 ? 0 : v == 1 ? 1 : v == 2 ? 2 : v == 4 ? 3 : 4;
    return 0;
}
