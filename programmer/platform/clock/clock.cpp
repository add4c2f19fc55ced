#include "programmer/platform/clock/clock.h"

#include "programmer/hw/reg.h"
#include "programmer/platform/clock/clock_regs.h"
#include "programmer/platform/timer.h"

constinit clock_state clock_drv{};

namespace {

// Source id to the RCG source-select value and whether a PLL stands behind it.
struct source_desc {
    uint32_t select;
    bool pll;
};
constexpr source_desc sources[GCC_PLL_COUNT] = {
    {0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true},
};

struct named_clock {
    const char* name;
    uint32_t cbcr;
};
constexpr named_clock named_clocks[] = {
    {"gcc_spmi_ser_clk", GCC_SPMI_SER_CBCR},
    {"gcc_spmi_ahb_clk", GCC_SPMI_AHB_CBCR},
};

// Polls `reg` until (value & mask) == want, at most `polls` times 1 us apart.
bool poll(uint32_t reg, uint32_t mask, uint32_t want, uint32_t polls) {
    for (uint32_t i = 0; i < polls; ++i) {
        if ((hw::read32(reg) & mask) == want) {
            return true;
        }
        boot_busywait(1);
    }
    return (hw::read32(reg) & mask) == want;
}

}  // namespace

uint32_t clock_source_enable(uint32_t source) {
    if (source >= GCC_PLL_COUNT) {
        return 0;
    }
    if (!sources[source].pll) {
        return 1;  // the crystal always runs
    }
    const uint32_t mode = gcc_pll_base(source) + GCC_PLL_MODE;
    hw::rmw32(mode, GCC_PLL_ENABLE_BITS, GCC_PLL_ENABLE_BITS);
    return poll(mode, GCC_PLL_LOCKED, GCC_PLL_LOCKED, CLOCK_PLL_LOCK_POLLS) ? 1 : 0;
}

uint32_t clock_config_rcg(const clock_rcg_config* c) {
    if (c == nullptr || c->source >= GCC_PLL_COUNT) {
        return 0;
    }
    const uint32_t base = c->cmd_reg;
    hw::write32(base + GCC_RCG_CFG, gcc_rcg_cfg(sources[c->source].select, c->divider, c->mode));
    if (c->d != 0) {
        hw::write32(base + GCC_RCG_M, c->m);
        hw::write32(base + GCC_RCG_N, ~(c->n - c->m));
        hw::write32(base + GCC_RCG_D, ~c->d);
    }
    hw::rmw32(base + GCC_RCG_CMD, GCC_RCG_UPDATE, GCC_RCG_UPDATE);
    return poll(base + GCC_RCG_CMD, GCC_RCG_UPDATE, 0, CLOCK_RCG_UPDATE_POLLS) ? 1 : 0;
}

uint32_t clock_branch_enable(uint32_t cbcr, uint32_t on) {
    hw::rmw32(cbcr, GCC_BRANCH_ENABLE, on ? GCC_BRANCH_ENABLE : 0);
    if (!on) {
        return 1;
    }
    return poll(cbcr, GCC_BRANCH_OFF, 0, CLOCK_BRANCH_POLLS) ? 1 : 0;
}

bool clock_branch_is_on(uint32_t cbcr) {
    return (hw::read32(cbcr) & GCC_BRANCH_OFF) == 0;
}

uint32_t clock_get_id(const char* name, uint32_t* cbcr) {
    if (name == nullptr || cbcr == nullptr) {
        return 0;
    }
    for (const named_clock& c : named_clocks) {
        if (__builtin_strcmp(c.name, name) == 0) {
            *cbcr = c.cbcr;
            return 1;
        }
    }
    return 0;
}

uint32_t clock_sdcc_pick(const clock_sdcc_freq* table, uint32_t count, uint32_t khz) {
    for (uint32_t i = 0; table != nullptr && i < count; ++i) {
        if (table[i].khz >= khz) {
            return i + 1;
        }
    }
    return 0;
}

namespace {

// Each SD controller's frequency plan, by performance level 1-4 and by frequency. The chip's
// plans are not provided, so every table is empty and no SD frequency can be set.
struct sdcc_plan {
    const clock_rcg_config* levels[4];
    const clock_sdcc_freq* freqs;
    uint32_t freq_count;
};
constexpr sdcc_plan sdcc_plans[2] = {};

}  // namespace

uint32_t clock_sdcc_set_level(uint32_t controller, uint32_t level) {
    if (controller >= 2 || level < 1 || level > 4) {
        return 0;
    }
    const clock_rcg_config* rcg = sdcc_plans[controller].levels[level - 1];
    return rcg != nullptr ? clock_config_rcg(rcg) : 0;
}

uint32_t clock_sdcc_set_freq(uint32_t controller, uint32_t khz) {
    if (controller >= 2) {
        return 0;
    }
    const sdcc_plan& plan = sdcc_plans[controller];
    const uint32_t pick = clock_sdcc_pick(plan.freqs, plan.freq_count, khz);
    if (pick == 0 || clock_config_rcg(&plan.freqs[pick - 1].rcg) == 0) {
        return 0;
    }
    return plan.freqs[pick - 1].khz;
}

void clock_usb_core_reset(uint32_t assert_reset) {
    hw::rmw32(GCC_USB_BCR, GCC_USB_BCR_RESET, assert_reset ? GCC_USB_BCR_RESET : 0);
}

bool clock_usb_core_in_reset() {
    return (hw::read32(GCC_USB_BCR) & GCC_USB_BCR_RESET) != 0;
}

uint32_t clock_uart_enable() {
    return clock_branch_enable(GCC_UART_AHB_CBCR, 1) & clock_branch_enable(GCC_UART_CORE_CBCR, 1);
}
