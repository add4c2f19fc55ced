// Register facts of the PMIC arbiter that fronts the SPMI bus. The command spaces and the command
// word are the chip's; the channel table, the interrupt status words and the configuration types
// are this board's own.
#pragma once

#include <cstdint>

inline constexpr uint32_t SPMI_ARB_BASE = 0x2000000;  // "pmic_arb_base_addr"
inline constexpr uint32_t SPMI_OWNER = 0;             // this processor's execution environment
inline constexpr uint32_t SPMI_MAX_CHANNELS = 256;
inline constexpr uint32_t SPMI_MAX_SLAVES = 16;
inline constexpr uint32_t SPMI_MAX_OWNERS = 6;  // execution environments

// "PMIC_ARB" configuration types the driver knows.
inline constexpr uint32_t SPMI_CONFIG_ARB_V2 = 2;
inline constexpr uint32_t SPMI_CONFIG_ARB_V3 = 3;

// Channel ownership table: one word per channel.
inline constexpr uint32_t SPMI_CHNL_TABLE = 0x800;
inline constexpr uint32_t SPMI_CHNL_VALID = 1u << 31;
inline constexpr uint32_t spmi_chnl_slave(uint32_t w) {
    return (w >> 16) & 0xff;
}
inline constexpr uint32_t spmi_chnl_periph(uint32_t w) {
    return (w >> 8) & 0xff;
}
inline constexpr uint32_t spmi_chnl_owner(uint32_t w) {
    return w & 0x7;
}
inline constexpr uint32_t spmi_chnl_int_owner(uint32_t w) {
    return (w >> 4) & 0x7;
}
inline constexpr uint32_t spmi_chnl_word(uint32_t slave, uint32_t periph, uint32_t owner,
                                         uint32_t int_owner) {
    return SPMI_CHNL_VALID | (slave << 16) | (periph << 8) | (int_owner << 4) | owner;
}

// Interrupt status: one bit per channel, eight words.
inline constexpr uint32_t SPMI_IRQ_STATUS = 0x1000;
inline constexpr uint32_t SPMI_IRQ_WORDS = SPMI_MAX_CHANNELS / 32;

inline constexpr uint32_t SPMI_WR_SPACE = 0x400000;
inline constexpr uint32_t SPMI_RD_SPACE = 0xc00000;
inline constexpr uint32_t SPMI_SPACE_SIZE = 0x800000;
inline constexpr uint32_t SPMI_CHNL_STRIDE = 0x8000;
inline constexpr uint32_t SPMI_OWNER_STRIDE = 0x1000;

// Inside one (channel, owner) page.
inline constexpr uint32_t SPMI_CMD = 0x00;
inline constexpr uint32_t SPMI_STATUS = 0x08;
inline constexpr uint32_t SPMI_WDATA0 = 0x10;
inline constexpr uint32_t SPMI_WDATA1 = 0x14;
inline constexpr uint32_t SPMI_RDATA0 = 0x18;
inline constexpr uint32_t SPMI_RDATA1 = 0x1c;
inline constexpr uint32_t SPMI_STATUS_DONE = 1u << 0;
inline constexpr uint32_t SPMI_STATUS_ERRORS = 0xeu;  // failure, denied, dropped

inline constexpr uint32_t SPMI_OP_WRITE = 0;
inline constexpr uint32_t SPMI_OP_READ = 1;
inline constexpr uint32_t spmi_cmd_word(uint32_t op, uint32_t prio, uint32_t offset, uint32_t n) {
    return (op << 27) | ((prio & 1) << 26) | ((offset & 0xff) << 4) | ((n - 1) & 0x7);
}
