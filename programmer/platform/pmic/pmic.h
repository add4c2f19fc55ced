// PMIC driver: byte access over SPMI, model detection, the one-time device initialisation of the
// start-up, the power-on reasons, the PS_HOLD reset configuration, the peripheral drivers
// (type-C, USB input, charger) and the settings list with its self-test. Slot i sits at SPMI
// slave 2i.
#pragma once

#include <cstdint>

#include "programmer/platform/framework/props.h"

inline constexpr uint32_t PM_ERR_BUS = 9;
inline constexpr uint32_t PM_ERR_NO_PMIC = 14;
inline constexpr uint32_t PM_ERR_BAD_TYPE = 15;
inline constexpr uint32_t PM_ERR_UNSUPPORTED = 22;
inline constexpr uint32_t PM_ERR_NO_STATE = 115;
inline constexpr uint32_t PM_ERR_NO_TYPEC = 129;

inline constexpr uint32_t PM_RESET_TYPE_WARM = 0;
inline constexpr uint32_t PM_RESET_TYPE_HARD = 1;
inline constexpr uint32_t PM_RESET_TYPE_SHUTDOWN = 2;
inline constexpr uint32_t PM_RESET_TYPE_MAX = 14;

// Power-on block of each PMIC (peripheral 0x08).
inline constexpr uint16_t PM_PON_PS_HOLD_RESET_CTL = 0x085a;   // reset type code
inline constexpr uint16_t PM_PON_PS_HOLD_RESET_CTL2 = 0x085b;  // bit 7: act on PS_HOLD
inline constexpr uint8_t PM_PON_RESET_EN = 0x80;
inline constexpr uint32_t PM_MAX_SLOTS = 7;
inline constexpr uint32_t PM_PON_LINE_SIZE = 256;
// Property of the common PMIC directory that, set to 0, leaves register 0x853 alone.
inline constexpr uint32_t PM_PROP_FINAL_CTL = 17;

uint32_t pm_read_byte(uint32_t slave, uint16_t addr, uint8_t* value, uint32_t priority);
uint32_t pm_write_byte(uint32_t slave, uint16_t addr, uint8_t value, uint32_t priority);
uint32_t pm_write_masked(uint32_t slave, uint16_t addr, uint8_t mask, uint8_t value,
                         uint32_t priority);
// Several bytes, and a byte and-ed with a mask: the same call underneath.
uint32_t pm_read_bytes(uint32_t slave, uint16_t addr, uint8_t* values, uint32_t n,
                       uint32_t priority);
uint32_t pm_write_bytes(uint32_t slave, uint16_t addr, const uint8_t* values, uint32_t n,
                        uint32_t priority);
uint32_t pm_read_masked(uint32_t slave, uint16_t addr, uint8_t mask, uint8_t* value,
                        uint32_t priority);

// Brings the SPMI side up on first use: 0, or PM_ERR_BUS.
uint32_t pm_bus_ready();
// Communication and model detection (the first step of the device initialisation); runs once.
uint32_t pm_comm_init();
// Whether slot `slot` holds a PMIC (after model detection).
bool pm_slot_present(uint32_t slot);

// The code the PMIC's reset-type register takes for a PS_HOLD reset type, or 0 when unsupported.
uint8_t pm_reset_type_code(uint32_t type);
// What PMIC `pmic` does when PS_HOLD drops: 0, or 14, 15, 22, or the or-ed write results.
uint32_t pm_pon_ps_hold_cfg(uint32_t pmic, uint32_t type);

// One-time PMIC bring-up; 0 or the or-ed step results. A second call does nothing.
uint32_t pm_device_init();
// The programmer's own PMIC step of the initialisation sequence: communication, model detection
// and power-on reasons when the boot ROM already set the PMIC up, and the verbose reason log.
uint32_t pm_sbl_init();

// Power-on reasons: read from every present slot (once), and logged.
uint32_t pm_pon_capture();
void pm_log_pon_reasons(uint32_t verbose);

// Target property directories by the detected models.
uint32_t pm_target_props_init();
// The settings list of the target directory ("PM_SET_VAL"), the PBS version, and the self-test
// that reads every configured register back.
uint32_t pm_set_val();
uint32_t pm_pbs_get(uint32_t slot);
uint32_t pm_config_selftest();

// Peripheral state the USB start waits on.
uint32_t pm_typec_cc_state(uint32_t* state);
uint32_t pm_usb_input_state(uint32_t* state);

// Charger settings; values pass as they stand.
uint32_t pm_chg_set_input_limits(uint32_t pmic, uint32_t periph, uint32_t limit_a, uint32_t limit_b,
                                 uint32_t mode);
uint32_t pm_chg_enable(uint32_t pmic, uint32_t periph, uint32_t enable);

// A settings-list entry: word 0 = kind << 24 | slave << 16 | register, word 1 = the value.
inline constexpr uint32_t PM_SETTING_REG = 0;
inline constexpr uint32_t PM_SETTING_PBS = 1;

struct pm_model {
    uint32_t model;     // 0: no PMIC
    uint32_t revision;  // digital major << 16 | digital minor << 8 | analog major
};

struct pm_state {
    uint32_t initialized;
    uint32_t comm_done;
    uint32_t device_init_done;
    uint32_t pon_captured;
    pm_model models[PM_MAX_SLOTS];
    uint64_t pon_reasons[PM_MAX_SLOTS];
    uint32_t pon_read[PM_MAX_SLOTS];
    drv_prop_dir common_dir;
    drv_prop_dir target_dir;
    uint32_t target_found;
};
inline constexpr pm_state pm_state_defaults() {
    return {};
}
extern pm_state pm_drv;

// The PMIC models this target's directory is for, slot by slot (0: no PMIC).
struct pm_target_config {
    uint32_t models[PM_MAX_SLOTS];
    const char* directory;
};
extern const pm_target_config pm_target;
