#include "programmer/hw/cpu.h"
#include "programmer/hw/mem.h"
#include "programmer/hw/reg.h"
#include "programmer/platform/boot_heap.h"
#include "programmer/platform/boot_hooks.h"
#include "programmer/platform/boot_services.h"
#include "programmer/platform/clock/clock.h"
#include "programmer/platform/fuse_regs.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/mmu/mmu.h"
#include "programmer/platform/sbl1.h"
#include "programmer/platform/timer.h"

constinit sbl1_state sbl1{};

namespace {

// The programmer as the boot authenticator records it: image id, load address, size.
constexpr boot_image_desc programmer_image = {
    {},
    {0x15, 0, 0, 0, 0x00, 0x60, 0x00, 0x08, 0x00, 0x80, 0x07, 0x00},
};

struct protected_region {
    uint32_t start;
    uint32_t size;
};
constexpr protected_region protected_regions[] = {
    {BOOT_IMAGE_BASE, 0x78000},  // the image
    {0x86700000, 0xe0000},       // the non-cached area
    {0x224000, 0x4000},          // the debug image
    {0x86300000, 0x100000},      // shared memory
    {SHARED_IMEM_ADDR, 0x4000},  // shared IMEM
    {0x8056000, 0x6000},         // the mode stacks
    {0x805c000, 0x22000},        // read-write data
};

void start_logger(const pbl_shared_data* shared_data) {
    main_ctl.log_setup = {sbl1.log_buffer, BOOT_LOG_RAM_SIZE, &sbl1.log_meta, nullptr};
    boot_log_init(&main_ctl.log_setup);
    if (shared_data != nullptr && shared_data->apps != nullptr) {
        boot_log_pbl_timestamps(shared_data->apps->timestamps);
    }
    boot_log_message_raw("SBL1, Start", main_ctl.start_time_us, BOOT_LOG_TYPE_BOOT, nullptr);
}

void map_memory() {
    const boot_platform_info& p = boot_svc.shared.platform;
    if (!p.mmu_enabled) {
        return;
    }
    if (p.page_table_base == 0 || p.page_table_size == 0) {
        boot_raise(SBL1_MC_FILE, 1342, BOOT_ERR_NULL_PTR);
    }
    mmu_l2_pool_init(p.page_table_base, p.page_table_size);
    if (mmu_map_regions(p.page_table_base, mmu_boot_regions) == 0) {
        boot_raise(SBL1_MC_FILE, 1361, BOOT_ERR_MMU_MAP);
    }
}

}  // namespace

uint32_t boot_hash_select(uint32_t type) {
    if (type == BOOT_HASH_SHA256) {
        main_ctl.hash_type = {BOOT_HASH_SHA256, BOOT_HASH_SHA256_LEN};
    } else if (type == BOOT_HASH_SHA1) {
        main_ctl.hash_type = {BOOT_HASH_SHA1, BOOT_HASH_SHA1_LEN};
    } else {
        return BOOT_HASH_REFUSED;
    }
    return 0;
}

void sbl1_main_ctl(const pbl_shared_data* shared_data) {
    const uint32_t ticks = boot_sleep_counter_read();
    main_ctl.start_time_us = ticks * 30 + ticks / 2;

    if ((hw::read32(FUSE_ABORT_CFG) & 0xf) >= ABORT_CFG_UNMASK_MIN) {
        hw::cpu_unmask_async_abort();
    }
    hw::cpu_write_dacr(DACR_ALL_CLIENT);
    clock_pre_init();

    // A debugger that left its cookie wants the core held here; it clears the word to go on.
    while (hw::read32(SHARED_IMEM_DEBUG_COOKIE_ADDR) == SHARED_IMEM_DEBUG_COOKIE) {
        hw::cpu_relax();
    }

    boot_stack_guard_init();
    (void)shared_imem_ready();

    const uint32_t timer = boot_timer_init();
    if (timer != 0) {
        boot_raise(SBL1_MC_FILE, 1509, BOOT_ERR_MOD_TIMER + (timer & 0xffff));
    }
    start_logger(shared_data);

    boot_shared_data_copy(shared_data);
    boot_shared_info_init();
    map_memory();

    const uint32_t ftbl = boot_secboot_ftbl_init();
    if (ftbl != 0) {
        boot_raise(SBL1_MC_FILE, 1529, BOOT_ERR_MOD_SECBOOT + (ftbl & 0xffff));
    }
    if (boot_hash_select(BOOT_HASH_SHA256) != 0) {
        boot_raise(SBL1_MC_FILE, 1533, BOOT_ERR_HASH_TYPE);
    }

    boot_heap_pool_init(0, sbl1.heap_pool0, sizeof sbl1.heap_pool0);
    (void)boot_heap_select(0);

    sbl1.auth_ctx = {sbl1.auth_table, sizeof sbl1.auth_table, sbl1.auth_table + sizeof(uint32_t)};
    boot_auth_record_image(&sbl1.auth_ctx, &programmer_image);

    const uint32_t rollback = boot_rollback_version_check();
    if (rollback != 0) {
        boot_raise(BOOT_ROLLBACK_FILE, 582, BOOT_ERR_MOD_SECBOOT + (rollback & 0xffff));
    }

    sbl1_hw_init(&boot_svc.shared);

    for (const protected_region& r : protected_regions) {
        boot_clobber_protect(r.start, r.size);
    }
    boot_command_phase(shared_data);
}
