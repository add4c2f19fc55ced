// Register facts of the PMICs. The PS_HOLD reset controls, the state-machine status (0x895), the
// reset read-back (0x80C), the final-step registers 0x853 and 0x154 are the chip's; the model and
// revision registers, the reason registers, the PBS, type-C and input registers are this board's.
#pragma once

#include <cstdint>

// Revision block (peripheral 0x01).
inline constexpr uint16_t PM_REVID_DIG_MINOR = 0x0100;
inline constexpr uint16_t PM_REVID_DIG_MAJOR = 0x0101;
inline constexpr uint16_t PM_REVID_ANA_MINOR = 0x0102;
inline constexpr uint16_t PM_REVID_ANA_MAJOR = 0x0103;
inline constexpr uint16_t PM_REVID_MODEL = 0x0105;  // 0: no PMIC in this slot
inline constexpr uint16_t PM_REVID_REV_BYTE = 0x0154;

// Power-on block (peripheral 0x08).
inline constexpr uint16_t PM_PON_REASON1 = 0x0808;
inline constexpr uint16_t PM_PON_REASON2 = 0x0809;
inline constexpr uint16_t PM_POFF_REASON1 = 0x080a;
inline constexpr uint16_t PM_POFF_REASON2 = 0x080b;
inline constexpr uint16_t PM_PON_RESET_DONE = 0x080c;
inline constexpr uint16_t PM_WARM_RESET_REASON1 = 0x081e;
inline constexpr uint16_t PM_WARM_RESET_REASON2 = 0x081f;
inline constexpr uint16_t PM_SOFT_RESET_REASON1 = 0x0820;
inline constexpr uint16_t PM_SOFT_RESET_REASON2 = 0x0821;
inline constexpr uint16_t PM_PON_FINAL_CTL = 0x0853;
inline constexpr uint8_t PM_PON_FINAL_VALUE = 0x80;
inline constexpr uint16_t PM_PON_SM_STATUS = 0x0895;
inline constexpr uint8_t PM_PON_SM_STATUS_MASK = 0x0f;

// Charger input (peripheral 0x10) and type-C (peripheral 0x16) of the charger PMIC.
inline constexpr uint16_t PM_USB_INPUT_STATUS = 0x1006;  // bits 0-2
inline constexpr uint8_t PM_USB_INPUT_MASK = 0x07;
inline constexpr uint16_t PM_TYPEC_BASE = 0x1600;
inline constexpr uint16_t PM_TYPEC_STATUS_OFFSET = 0x08;
inline constexpr uint8_t PM_TYPEC_NOTHING = 1u << 6;
inline constexpr uint8_t PM_TYPEC_CC2 = 1u << 7;

// Programmable boot sequencer (peripheral 0x70).
inline constexpr uint16_t PM_PBS_RAM_VERSION = 0x7008;
