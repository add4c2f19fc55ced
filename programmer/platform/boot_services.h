// Boot services: the copy of the boot ROM's shared data, the boot mode, boot_shared_info for
// later stages and the table of regions later writes must not overwrite.
#pragma once

#include <cstdint>

#include "programmer/platform/boot_shared.h"

inline constexpr const char* BOOT_CLOBBER_FILE = "boot_clobber_prot.c";
inline constexpr uint32_t BOOT_CLOBBER_MAX = 32;

struct boot_clobber_entry {
    uint32_t start;
    uint32_t size;
};
struct boot_clobber_table {
    uint32_t count;
    boot_clobber_entry entries[BOOT_CLOBBER_MAX];
};

struct boot_services_state {
    boot_shared_copy shared;
    boot_shared_info info;
    boot_clobber_table clobber;
};
extern boot_services_state boot_svc;

// Copies the boot ROM's data into the programmer's copy; a null pointer or block is fatal.
void boot_shared_data_copy(const pbl_shared_data* pbl);
// The boot ROM's boot mode (0 before the copy).
uint32_t boot_get_boot_mode();
// Clears and stamps boot_shared_info.
void boot_shared_info_init();

// Protects [start, start + size); a wrapping region or a full table is fatal.
void boot_clobber_protect(uint32_t start, uint32_t size);
// True when [start, start + size) touches no protected region (and does not wrap).
bool boot_clobber_check(uint32_t start, uint32_t size);
