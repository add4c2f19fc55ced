// The clock steps of the start-up: pre-initialisation, the hardware initialisation's step, the
// pre-DDR set-up and the bring-up by level.
#include "programmer/hw/reg.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/clock/clock.h"
#include "programmer/platform/clock/clock_regs.h"
#include "programmer/platform/fuse_regs.h"

namespace {

constexpr uint32_t pre_ddr_source = 6;
constexpr uint32_t pre_ddr_src = 3;
constexpr clock_rcg_config pre_ddr_rcgs[] = {
    {GCC_PRE_DDR_RCG_A, pre_ddr_src, 6, 0, 0, 0, 4},
    {GCC_PRE_DDR_RCG_B, pre_ddr_src, 6, 0, 0, 0, 8},
};

}  // namespace

void clock_pre_init() {
    clock_drv.max_level = CLOCK_MAX_LEVEL;
    clock_drv.current_level = 0;
}

void clock_init() {
    // The boot ROM leaves the SPMI bus clocks running; the PMIC bring-up that follows needs them.
    (void)clock_branch_enable(GCC_SPMI_AHB_CBCR, 1);
    (void)clock_branch_enable(GCC_SPMI_SER_CBCR, 1);
}

uint32_t clock_pre_ddr_init(uint32_t max_level) {
    if (hw::read32(FUSE_DDR_FREQ_LIMIT) & CLOCK_DDR_FUSE_BITS) {
        boot_log_message("!!! NO DDR_FRQ_LIM_FUSE Support !!!");
        boot_error_fatal(CLOCK_FILE, CLOCK_DDR_FUSE_LINE);
    }
    if (max_level > CLOCK_MAX_LEVEL) {
        max_level = CLOCK_MAX_LEVEL;
    }
    for (uint32_t l = max_level + 1; l <= CLOCK_MAX_LEVEL; ++l) {
        clock_drv.levels[l] = clock_level_entry{};
    }
    clock_drv.max_level = max_level;

    hw::write32(GCC_FABRIC_CFG, (hw::read32(GCC_FABRIC_CFG) & 0x1fffff) | 0x20000);
    hw::rmw32(GCC_FABRIC_CFG, 0x40, 0x40);
    hw::rmw32(GCC_FABRIC_CFG, 1u << 15, 0);
    hw::write32(GCC_FABRIC_DIV, (hw::read32(GCC_FABRIC_DIV) & 0x1e1fff) | 0x1e000);
    hw::write32(GCC_FABRIC_DIV2, 0x8000);
    hw::write32(GCC_FABRIC_MUX, 0xc500);
    if (clock_branch_enable(GCC_FABRIC_BRANCH_A, 1) == 0 ||
        clock_branch_enable(GCC_FABRIC_BRANCH_B, 1) == 0) {
        return 0;
    }
    hw::write32(GCC_FABRIC_VOTE_A, (hw::read32(GCC_FABRIC_VOTE_A) & GCC_BRANCH_OFF) | 1);
    hw::write32(GCC_FABRIC_VOTE_B, (hw::read32(GCC_FABRIC_VOTE_B) & GCC_BRANCH_OFF) | 1);

    if (clock_source_enable(pre_ddr_source) == 0) {
        return 0;
    }
    hw::write32(GCC_FABRIC_MUX, (hw::read32(GCC_FABRIC_MUX) & 0xff00df90) | 0x100);
    for (const clock_rcg_config& r : pre_ddr_rcgs) {
        if (clock_config_rcg(&r) == 0) {
            return 0;
        }
    }
    return 1;
}

uint32_t clock_init_level(uint32_t first, uint32_t last) {
    if (first < 1 || first > last || last > CLOCK_MAX_LEVEL) {
        return 0;
    }
    for (uint32_t l = first; l <= last; ++l) {
        const clock_level_entry& e = clock_drv.levels[l];
        for (uint32_t i = 0; i < e.rcg_count && i < 3; ++i) {
            if (clock_config_rcg(&e.rcgs[i]) == 0) {
                return 0;
            }
        }
        clock_drv.current_level = l;
    }
    return 1;
}
