// The card driver's block-device handles, one per physical partition, as the storage layer sees
// them. On the emulated chip the bodies drive the eMMC card model; where no card driver exists
// they report that no device is present.
#pragma once

#include <cstdint>

constexpr uint32_t kBlockDevMagic = 0xd00cafe;
constexpr uint32_t kBlockDevProductNameSize = 16;

// Error codes of the card driver; 0 is success.
enum blockdev_error : int32_t {
    BLOCKDEV_OK = 0,
    BLOCKDEV_ERR_NO_DEVICE = 1,
    BLOCKDEV_ERR_INVALID = 2,  // bad handle or argument
    BLOCKDEV_ERR_RANGE = 3,    // sectors beyond the partition
    BLOCKDEV_ERR_IO = 4,       // the card failed the transfer
    BLOCKDEV_ERR_UNSUPPORTED = 5,
};

struct blockdev_info {
    uint32_t num_blocks;  // of this handle's partition
    uint32_t block_size;
    uint32_t num_physical_partitions;
    uint32_t mfr_id;
    uint32_t oem_id;
    uint32_t serial_num;
    char product_name[kBlockDevProductNameSize];  // zero-terminated
};

struct blockdev_handle {
    uint32_t magic;  // kBlockDevMagic while open
    uint16_t slot;
    uint8_t partition;
    uint8_t reserved;
};

// Null when the partition does not exist or no card is present.
blockdev_handle* blockdev_open(uint32_t slot, uint32_t partition);
int32_t blockdev_close(blockdev_handle* handle);
int32_t blockdev_get_info(blockdev_handle* handle, blockdev_info* info);
int32_t blockdev_read(blockdev_handle* handle, void* buffer, uint32_t start, uint32_t count);
int32_t blockdev_write(blockdev_handle* handle, const void* buffer, uint32_t start, uint32_t count);
int32_t blockdev_erase(blockdev_handle* handle, uint32_t start, uint32_t count);
// The partition the card driver works on (the card's partition access); boot settings stay.
int32_t blockdev_set_active(blockdev_handle* handle);
// The card's boot configuration: this handle's partition becomes the one the chip boots from.
int32_t blockdev_set_bootable(blockdev_handle* handle);
int32_t blockdev_get_fw_version(blockdev_handle* handle, uint64_t* version);
// Writes a new card firmware; the card needs a full re-initialisation afterwards.
int32_t blockdev_fw_update(blockdev_handle* handle, const void* image, uint32_t size);
