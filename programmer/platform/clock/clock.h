// Clock driver: PLL sources, root clock generators (RCG), branch clocks, the pre-DDR set-up, the
// bring-up by level and the helpers of the USB, SD and UART drivers.
#pragma once

#include <cstdint>

inline constexpr const char* CLOCK_FILE = "ClockSBL";
inline constexpr uint32_t CLOCK_DDR_FUSE_LINE = 510;
inline constexpr uint32_t CLOCK_DDR_FUSE_BITS = 0x180;
inline constexpr uint32_t CLOCK_MAX_LEVEL = 4;
inline constexpr uint32_t CLOCK_LEVEL_ENTRY_SIZE = 96;

inline constexpr uint32_t CLOCK_PLL_LOCK_POLLS = 200;
inline constexpr uint32_t CLOCK_RCG_UPDATE_POLLS = 1000;
inline constexpr uint32_t CLOCK_BRANCH_POLLS = 200;

struct clock_rcg_config {
    uint32_t cmd_reg;
    uint32_t source;
    uint32_t divider;  // 2 x divisor - 1
    uint32_t m;
    uint32_t n;
    uint32_t d;  // 0: no M/N counter
    uint32_t mode;
};

// One SD controller frequency: the kHz it gives and the RCG set-up that gives it.
struct clock_sdcc_freq {
    uint32_t khz;
    clock_rcg_config rcg;
};

// 1 on success, 0 on failure.
uint32_t clock_source_enable(uint32_t source);
uint32_t clock_config_rcg(const clock_rcg_config* config);
// Sets or clears the enable bit; when enabling waits at most about 200 us for the clock to run.
uint32_t clock_branch_enable(uint32_t cbcr, uint32_t on);
bool clock_branch_is_on(uint32_t cbcr);

// Named clocks that other drivers look up: 1 and the branch register, or 0.
uint32_t clock_get_id(const char* name, uint32_t* cbcr);

// Before anything else in the main control.
void clock_pre_init();
// The hardware initialisation's clock step.
void clock_init();
// 1 on success, 0 on failure.
uint32_t clock_pre_ddr_init(uint32_t max_level);
uint32_t clock_init_level(uint32_t first, uint32_t last);

// SD controllers: the first frequency of `table` at or above `khz`, or 0.
uint32_t clock_sdcc_pick(const clock_sdcc_freq* table, uint32_t count, uint32_t khz);
uint32_t clock_sdcc_set_level(uint32_t controller, uint32_t level);
uint32_t clock_sdcc_set_freq(uint32_t controller, uint32_t khz);

void clock_usb_core_reset(uint32_t assert_reset);
bool clock_usb_core_in_reset();
uint32_t clock_uart_enable();

// One level of the bring-up (96 bytes): the RCGs it configures. The chip's per-level lists are
// not provided, so every level holds none.
struct clock_level_entry {
    uint32_t rcg_count;
    clock_rcg_config rcgs[3];
    uint32_t reserved[2];
};
static_assert(sizeof(clock_level_entry) == CLOCK_LEVEL_ENTRY_SIZE);

struct clock_state {
    uint32_t max_level;  // levels above it were cleared by the pre-DDR set-up
    uint32_t current_level;
    clock_level_entry levels[CLOCK_MAX_LEVEL + 1];  // by level; entry 0 unused
};
extern clock_state clock_drv;
