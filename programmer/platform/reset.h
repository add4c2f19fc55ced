// Reset and power-off: tell the PMICs what to do when PS_HOLD drops, drop it, and wait.
#pragma once

#include <cstdint>

inline constexpr const char* BOOT_A53_FILE = "boot_a53.c";

// "power" value "reset": PMIC 0 warm reset, then PS_HOLD dropped.
[[noreturn]] void boot_power_reset();
// "power" value "off": PMIC 0 shutdown, then PS_HOLD dropped.
[[noreturn]] void boot_power_off();
// warm == 1: warm reset of both PMICs; any other value: hard reset.
[[noreturn]] void boot_hw_reset(uint32_t warm);
// Both PMICs to shutdown; a PMIC failure is fatal.
[[noreturn]] void boot_hw_powerdown();
// Restart into the 64-bit state at `entry` (64 KB aligned).
[[noreturn]] void boot_switch_to_aarch64(uint32_t entry);
// The boot ROM's download mode: the boot-misc mark, then a warm reset.
[[noreturn]] void boot_dload_enter();
