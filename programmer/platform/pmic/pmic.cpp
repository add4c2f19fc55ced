#include "programmer/platform/pmic/pmic.h"

#include "programmer/platform/pmic/pmic_regs.h"

#include "programmer/platform/spmi/spmi.h"
#include "programmer/platform/spmi/spmi_regs.h"
#include "programmer/platform/timer.h"

constinit pm_state pm_drv = pm_state_defaults();

// The PMIC trio of this board, by the models its revision blocks report.
constexpr pm_target_config pm_target = {{0x31, 0x32, 0x33, 0, 0, 0, 0}, "/boot/pmic/board"};

namespace {

constexpr uint32_t pon_periph = 0x08;
// Between disabling the PS_HOLD reset and changing its type, the PMIC needs the old setting
// to settle.
constexpr uint32_t ps_hold_settle_us = 300;

}  // namespace

bool pm_slot_present(uint32_t slot) {
    return slot < PM_MAX_SLOTS && pm_drv.models[slot].model != 0;
}

uint32_t pm_comm_init() {
    if (pm_drv.comm_done) {
        return 0;
    }
    if (pm_bus_ready() != 0) {
        return PM_ERR_BUS;
    }
    uint32_t result = 0;
    for (uint32_t slot = 0; slot < PM_MAX_SLOTS; ++slot) {
        const uint32_t slave = 2 * slot;
        pm_drv.models[slot] = {};
        // A slot without a revision channel holds no PMIC.
        if (!spmi_has_channel(slave, PM_REVID_DIG_MINOR >> 8)) {
            continue;
        }
        uint8_t rev[4] = {};
        uint8_t model = 0;
        uint32_t r = pm_read_bytes(slave, PM_REVID_DIG_MINOR, rev, 4, 0);
        r |= pm_read_byte(slave, PM_REVID_MODEL, &model, 0);
        result |= r;
        if (r == 0 && model != 0) {
            pm_drv.models[slot] = {model,
                                   (uint32_t{rev[1]} << 16) | (uint32_t{rev[0]} << 8) | rev[3]};
        }
    }
    pm_drv.comm_done = 1;
    return result;
}

uint32_t pm_bus_ready() {
    if (!pm_drv.initialized) {
        if (spmi_init() != SPMI_OK) {
            return PM_ERR_BUS;
        }
        pm_drv.initialized = 1;
    }
    return 0;
}

uint32_t pm_read_bytes(uint32_t slave, uint16_t addr, uint8_t* values, uint32_t n,
                       uint32_t priority) {
    if (!pm_drv.initialized || values == nullptr) {
        return PM_ERR_BUS;
    }
    uint32_t count = 0;
    const uint32_t r = spmi_transaction(SPMI_OP_READ, priority, slave, addr, values, n, &count);
    return r == SPMI_OK ? 0 : PM_ERR_BUS;
}

uint32_t pm_write_bytes(uint32_t slave, uint16_t addr, const uint8_t* values, uint32_t n,
                        uint32_t priority) {
    if (!pm_drv.initialized || values == nullptr) {
        return PM_ERR_BUS;
    }
    uint32_t count = 0;
    // The write path only reads from the buffer.
    const uint32_t r = spmi_transaction(SPMI_OP_WRITE, priority, slave, addr,
                                        const_cast<uint8_t*>(values), n, &count);
    return r == SPMI_OK ? 0 : PM_ERR_BUS;
}

uint32_t pm_read_byte(uint32_t slave, uint16_t addr, uint8_t* value, uint32_t priority) {
    return pm_read_bytes(slave, addr, value, 1, priority);
}

uint32_t pm_write_byte(uint32_t slave, uint16_t addr, uint8_t value, uint32_t priority) {
    return pm_write_bytes(slave, addr, &value, 1, priority);
}

uint32_t pm_read_masked(uint32_t slave, uint16_t addr, uint8_t mask, uint8_t* value,
                        uint32_t priority) {
    const uint32_t r = pm_read_bytes(slave, addr, value, 1, priority);
    if (r == 0) {
        *value &= mask;
    }
    return r;
}

uint32_t pm_write_masked(uint32_t slave, uint16_t addr, uint8_t mask, uint8_t value,
                         uint32_t priority) {
    uint8_t old = 0;
    if (pm_read_byte(slave, addr, &old, priority) != 0) {
        return PM_ERR_BUS;
    }
    const uint8_t next = static_cast<uint8_t>((old & ~mask) | (value & mask));
    return pm_write_byte(slave, addr, next, priority);
}

uint8_t pm_reset_type_code(uint32_t type) {
    switch (type) {
        case 0:
            return 1;
        case 1:
            return 4;
        case 2:
            return 5;
        case 3:
            return 6;
        case 4:
            return 7;
        case 5:
        case 6:
            return 8;
        case 7:
            return 9;
        case 8:
            return 2;
        case 14:
            return 15;
        default:
            return 0;
    }
}

uint32_t pm_pon_ps_hold_cfg(uint32_t pmic, uint32_t type) {
    if (pmic >= PM_MAX_SLOTS || pm_bus_ready() != 0 || !spmi_has_channel(2 * pmic, pon_periph)) {
        return PM_ERR_NO_PMIC;
    }
    if (type > PM_RESET_TYPE_MAX) {
        return PM_ERR_BAD_TYPE;
    }
    const uint8_t code = pm_reset_type_code(type);
    if (code == 0) {
        return PM_ERR_UNSUPPORTED;
    }
    const uint32_t slave = 2 * pmic;
    uint32_t r = pm_write_byte(slave, PM_PON_PS_HOLD_RESET_CTL2, 0, 0);
    boot_busywait(ps_hold_settle_us);
    r |= pm_write_byte(slave, PM_PON_PS_HOLD_RESET_CTL, code, 0);
    r |= pm_write_byte(slave, PM_PON_PS_HOLD_RESET_CTL2, PM_PON_RESET_EN, 0);
    return r;
}
