// PMIC driver: byte access over SPMI, the PS_HOLD reset configuration, device init and the
// charger settings the start-up applies. Slot i sits at SPMI slave 2i.
//
// Only what reset, power-off and start-up need is here: pm_device_init's regulator, clock,
// GPIO/MPP and power-on-reason steps, the property directories and the charger's register
// encoding are not built yet.
#pragma once

#include <cstdint>

inline constexpr uint32_t PM_ERR_BUS = 9;
inline constexpr uint32_t PM_ERR_NO_PMIC = 14;
inline constexpr uint32_t PM_ERR_BAD_TYPE = 15;
inline constexpr uint32_t PM_ERR_UNSUPPORTED = 22;

inline constexpr uint32_t PM_RESET_TYPE_WARM = 0;
inline constexpr uint32_t PM_RESET_TYPE_HARD = 1;
inline constexpr uint32_t PM_RESET_TYPE_SHUTDOWN = 2;
inline constexpr uint32_t PM_RESET_TYPE_MAX = 14;

// Power-on block of each PMIC (peripheral 0x08).
inline constexpr uint16_t PM_PON_PS_HOLD_RESET_CTL = 0x085a;   // reset type code
inline constexpr uint16_t PM_PON_PS_HOLD_RESET_CTL2 = 0x085b;  // bit 7: act on PS_HOLD
inline constexpr uint8_t PM_PON_RESET_EN = 0x80;
inline constexpr uint32_t PM_MAX_SLOTS = 7;

uint32_t pm_read_byte(uint32_t slave, uint16_t addr, uint8_t* value, uint32_t priority);
uint32_t pm_write_byte(uint32_t slave, uint16_t addr, uint8_t value, uint32_t priority);
uint32_t pm_write_masked(uint32_t slave, uint16_t addr, uint8_t mask, uint8_t value,
                         uint32_t priority);

// Brings the SPMI side up on first use: 0, or PM_ERR_BUS.
uint32_t pm_bus_ready();

// The code the PMIC's reset-type register takes for a PS_HOLD reset type, or 0 when unsupported.
uint8_t pm_reset_type_code(uint32_t type);
// What PMIC `pmic` does when PS_HOLD drops: 0, or 14, 15, 22, or the or-ed write results.
uint32_t pm_pon_ps_hold_cfg(uint32_t pmic, uint32_t type);

// One-time PMIC bring-up; 0 or the or-ed step results. A second call does nothing.
uint32_t pm_device_init();
// The programmer's own PMIC step of the initialisation sequence.
uint32_t pm_sbl_init();

// Charger settings of the initialisation sequence; values pass as they stand.
uint32_t pm_chg_set_input_limits(uint32_t pmic, uint32_t periph, uint32_t limit_a, uint32_t limit_b,
                                 uint32_t mode);
uint32_t pm_chg_enable(uint32_t pmic, uint32_t periph, uint32_t enable);

struct pm_state {
    uint32_t initialized;
    uint32_t device_init_done;
};
inline constexpr pm_state pm_state_defaults() {
    return {0, 0};
}
extern pm_state pm_drv;
