#include "programmer/platform/main_ctl.h"

#include "programmer/hw/mem.h"

// The linker script puts this section first in read-write data.
__attribute__((section(".main_ctl"))) constinit main_ctl_record main_ctl = main_ctl_defaults();

shared_imem_record* shared_imem_ready() {
    if (main_ctl.shared_imem_addr == 0) {
        return nullptr;
    }
    shared_imem_record* imem = hw::fixed<shared_imem_record>(main_ctl.shared_imem_addr);
    if (imem->magic != SHARED_IMEM_MAGIC) {
        __builtin_memset(hw::fixed_region(main_ctl.shared_imem_addr, SHARED_IMEM_CLEAR_SIZE), 0xff,
                         SHARED_IMEM_CLEAR_SIZE);
        imem->magic = SHARED_IMEM_MAGIC;
        imem->version = SHARED_IMEM_VERSION;
        // A fresh record counts from zero, or the first error after the fill would wrap the count.
        imem->error_count = 0;
    }
    return imem;
}
