#include "programmer/sim/board.h"

#include <memory>

#include "programmer/platform/clock/clock_regs.h"
#include "programmer/platform/fuse_regs.h"
#include "programmer/platform/pmic/pmic_regs.h"
#include "programmer/platform/prng_regs.h"
#include "programmer/platform/smem/smem_regs.h"
#include "programmer/platform/timer_regs.h"
#include "programmer/platform/tsens_regs.h"
#include "programmer/platform/uart_regs.h"
#include "programmer/sim/fuse_file.h"
#include "programmer/sim/memory_map.h"
#include "programmer/sim/models/crypto_engine.h"

namespace sim {
namespace {

constexpr uint32_t page = 0x1000;
// The three PMICs (slots 0-2 at slaves 0, 2 and 4) and the peripherals the programmer reaches.
constexpr uint32_t pmic_slaves[] = {0, 2, 4};
constexpr uint32_t pmic_periphs[] = {0x01, 0x08, 0x10, 0x16, 0x70};

// What each PMIC's revision block reports (this board's own models) and why it powered on.
struct pmic_identity {
    uint32_t slave;
    uint8_t model;
    uint8_t rev[4];  // digital minor, digital major, analog minor, analog major
    uint8_t pon1;
    uint8_t poff1;
};
constexpr pmic_identity pmic_ids[] = {
    {0, 0x31, {0, 2, 0, 1}, 0x01, 0x20},  // power key; last off by PS_HOLD
    {2, 0x32, {1, 1, 0, 1}, 0x00, 0x00},
    {4, 0x33, {0, 3, 0, 2}, 0x00, 0x00},
};

// Boot ROM time stamps, 19.2 MHz ticks: its steps from power-on to the jump.
constexpr uint32_t pbl_stamps[BOOT_LOG_PBL_STAMPS] = {192000,  480000,  960000,  1152000,
                                                      1344000, 1536000, 1728000, 1920000};

template <typename T, typename... Args>
T& add(sim::chip& c, uint32_t base, uint32_t size, Args&&... args) {
    return c.add(base, size, std::make_unique<T>(std::forward<Args>(args)...));
}

}  // namespace

board::board()
    : sleep(
          (add_board_memory(chip), add<sleep_counter>(chip, SLEEP_CLK_COUNT, page, chip.clock()))),
      counter(add<sys_counter>(chip, SYS_CNT_BASE, SYS_CNT_SIZE, chip.clock())),
      fuses(add<sim::fuses>(chip, FUSE_BASE, FUSE_SIZE)),
      prng(add<sim::prng>(chip, PRNG_BASE, PRNG_SIZE)),
      tsens(add<sim::tsens>(chip, TSENS_BASE, TSENS_SIZE)),
      uart(add<sim::uart>(chip, UART_BASE, UART_SIZE)),
      gcc(add<sim::clock_ctl>(chip, GCC_BASE, GCC_SIZE)),
      pmic(add<spmi_pmic>(chip, spmi_pmic::base, spmi_pmic::size, chip.clock())),
      reset(chip, pmic),
      mutex(add<hw_mutex>(chip, SMEM_MUTEX_BASE, SMEM_MUTEX_SIZE)) {
    for (uint32_t slave : pmic_slaves) {
        for (uint32_t periph : pmic_periphs) {
            pmic.add_channel(slave, periph);
        }
    }
    for (const pmic_identity& id : pmic_ids) {
        for (uint16_t i = 0; i < 4; ++i) {
            pmic.set_reg(id.slave, static_cast<uint16_t>(PM_REVID_DIG_MINOR + i), id.rev[i]);
        }
        pmic.set_reg(id.slave, PM_REVID_MODEL, id.model);
        pmic.set_reg(id.slave, PM_PON_REASON1, id.pon1);
        pmic.set_reg(id.slave, PM_POFF_REASON1, id.poff1);
        pmic.set_reg(id.slave, PM_PBS_RAM_VERSION, 0x10);
    }
    pmic.set_reg(2, PM_TYPEC_BASE + PM_TYPEC_STATUS_OFFSET, PM_TYPEC_NOTHING);
    pbl_apps.pbl_version = 1;
    pbl_apps.boot_mode = 1;
    for (uint32_t i = 0; i < BOOT_LOG_PBL_STAMPS; ++i) {
        pbl_apps.timestamps[i] = pbl_stamps[i];
    }
    pbl_platform.version = 1;
    pbl_platform.imem_base = SHARED_IMEM_ADDR;
    pbl_platform.imem_size = 0x10000;
    pbl_platform.mmu_flags = PBL_MMU_ENABLED;
    pbl_platform.page_table_base = page_table_base;
    pbl_platform.page_table_size = page_table_size;

    // Further block models of the board are attached here.
    add_crypto_blocks(chip);
    add_fuse_read_status(fuses);
    leave_shared_memory(chip, reset);
    boot_rom_handover();
}

void board::boot_rom_handover() {
    // Identity sections: registers strongly ordered and never executed, memories cacheable.
    constexpr uint32_t device_bits = 0xc00 | 0x10 | 2;
    constexpr uint32_t memory_bits = 0xc00 | 0xc | 2;
    uint32_t* l1 = static_cast<uint32_t*>(chip.bus().memory(page_table_base, 16 * 1024));
    for (uint32_t mb = 0; mb < 4096; ++mb) {
        l1[mb] = 0;
    }
    for (uint32_t mb = 0; mb < 0x100; ++mb) {
        l1[mb] = (mb << 20) | device_bits;
    }
    for (const memory_area& a : board_memory()) {
        for (uint32_t mb = a.base >> 20; mb <= (a.base + a.size - 1) >> 20; ++mb) {
            l1[mb] = (mb << 20) | memory_bits;
        }
    }
    sim::cpu& core = chip.cpu();
    core.ttbr0 = page_table_base;
    core.ttbcr = 0;
    core.dacr = 1;
    core.sctlr |= hw::sctlr_m;
}

void board::hold_for_debugger(uint64_t release_ns) {
    bus& b = chip.bus();
    b.write32(SHARED_IMEM_DEBUG_COOKIE_ADDR, SHARED_IMEM_DEBUG_COOKIE);
    sim::clock& clk = chip.clock();
    b.add_watch(SHARED_IMEM_DEBUG_COOKIE_ADDR, 4, [&b, &clk, release_ns](access& a) {
        if (!a.write && clk.now_ns() >= release_ns && a.value == SHARED_IMEM_DEBUG_COOKIE) {
            *static_cast<uint32_t*>(b.memory(SHARED_IMEM_DEBUG_COOKIE_ADDR, 4)) = 0;
            a.value = 0;
        }
    });
}

}  // namespace sim
