// What the command handlers see of the eMMC: one open handle per physical partition, a current
// partition that a command selects first, and sector operations on it. Results: 1 success, 0
// failure, unless stated.
#pragma once

#include <cstdint>

#include "programmer/storage/blockdev.h"

constexpr int kStoragePartitions = 8;
constexpr uint8_t kStorageNoPartition = 8;
constexpr uint8_t kStorageReplayProtected = 3;  // never opened
constexpr uint64_t kStorageDefaultSectorSize = 512;
// The card driver takes a 32-bit start and a 16-bit count per transfer.
constexpr uint64_t kStorageMaxStart = 0xffffffffu;
constexpr uint64_t kStorageMaxCount = 0xffffu;

struct prog_storage {
    uint32_t reserved;
    blockdev_handle* handles[kStoragePartitions];
    uint16_t slot;
    uint8_t current;  // 0..7, or kStorageNoPartition
    uint64_t sector_size;
    // Pending hardware-partition settings (DRIVE4..DRIVE7 in 512-byte sectors).
    uint32_t drive_size[4];
    uint32_t enh_size;
    uint32_t enh_start_addr;
    uint32_t gpp_enh_flag;
};

void prog_storage_reset_handles(prog_storage* storage);
int prog_storage_open_all(prog_storage* storage);
int storage_close_all(prog_storage* storage, int32_t* error);
int storage_select_partition(prog_storage* storage, uint64_t n);
int storage_release_partition(prog_storage* storage);
uint32_t storage_num_sectors(prog_storage* storage);
int storage_read_sectors(prog_storage* storage, void* buffer, uint64_t start, uint64_t count);
int storage_write_sectors(prog_storage* storage, const void* buffer, uint64_t start, uint64_t count,
                          int32_t* error);
int storage_erase_sectors(prog_storage* storage, uint64_t start, uint64_t count);
int storage_erase_all(prog_storage* storage);
int storage_set_bootable(prog_storage* storage);
int storage_set_extra(prog_storage* storage, const char* name, const char* value);
void storage_log_extras(prog_storage* storage);
int storage_commit_extras(prog_storage* storage);
int storage_log_info(prog_storage* storage);
int storage_firmware_update(prog_storage* storage, const void* image, uint32_t size,
                            int32_t* error);
