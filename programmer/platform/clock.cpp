#include "programmer/platform/clock.h"

#include "programmer/hw/reg.h"
#include "programmer/platform/boot_error.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/fuse_regs.h"

void clock_pre_init() {}

void clock_init() {}

uint32_t clock_pre_ddr_init(uint32_t max_level) {
    if (hw::read32(FUSE_DDR_FREQ_LIMIT) & CLOCK_DDR_FUSE_BITS) {
        boot_log_message("!!! NO DDR_FRQ_LIM_FUSE Support !!!");
        boot_error_fatal(CLOCK_FILE, CLOCK_DDR_FUSE_LINE);
    }
    return max_level >= 1 && max_level <= CLOCK_MAX_LEVEL ? 1 : 0;
}

uint32_t clock_init_level(uint32_t first, uint32_t last) {
    return first >= 1 && first <= last && last <= CLOCK_MAX_LEVEL ? 1 : 0;
}
