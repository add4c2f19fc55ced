// The emulated board: the chip with its memory map and every block model the programmer
// reaches, and the data the boot ROM hands over at the entry point.
#pragma once

#include <cstdint>

#include "programmer/platform/boot_shared.h"
#include "programmer/sim/chip.h"
#include "programmer/sim/models/clock_ctl.h"
#include "programmer/sim/models/counters.h"
#include "programmer/sim/models/fuses.h"
#include "programmer/sim/models/pmic.h"
#include "programmer/sim/models/prng.h"
#include "programmer/sim/models/reset.h"
#include "programmer/sim/models/smem.h"
#include "programmer/sim/models/tsens.h"
#include "programmer/sim/models/uart.h"

namespace sim {

class board {
  public:
    board();
    board(const board&) = delete;
    board& operator=(const board&) = delete;

    sim::chip chip;  // first: every model below lives on it
    sleep_counter& sleep;
    sys_counter& counter;
    sim::fuses& fuses;
    sim::prng& prng;
    sim::tsens& tsens;
    sim::uart& uart;
    sim::clock_ctl& gcc;
    spmi_pmic& pmic;
    reset_block reset;
    hw_mutex& mutex;

    // The boot ROM's hand-over: what the entry point receives in its first argument.
    pbl_apps_block pbl_apps{};
    pbl_platform_block pbl_platform{};
    pbl_shared_data pbl{&pbl_apps, &pbl_platform};

    // Where the boot ROM keeps its translation table and the pool after it.
    static constexpr uint32_t page_table_base = 0x8000000;
    static constexpr uint32_t page_table_size = 0x6000;

    // What the boot ROM leaves before it jumps, again after every reset: its first-level table
    // mapping the chip's register blocks and memories as sections, with the MMU on over it.
    void boot_rom_handover();

    // Leaves the debugger's cookie in shared IMEM; the "debugger" clears it once the virtual
    // clock has passed `release_ns`.
    void hold_for_debugger(uint64_t release_ns);
};

}  // namespace sim
