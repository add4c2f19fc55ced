// The card driver where no SD/eMMC controller driver exists: every open reports that no device
// is present, so start-up ends in its storage failure.
#include "programmer/storage/blockdev.h"

blockdev_handle* blockdev_open(uint32_t /*slot*/, uint32_t /*partition*/) {
    return nullptr;
}
int32_t blockdev_close(blockdev_handle*) {
    return BLOCKDEV_ERR_NO_DEVICE;
}
int32_t blockdev_get_info(blockdev_handle*, blockdev_info*) {
    return BLOCKDEV_ERR_NO_DEVICE;
}
int32_t blockdev_read(blockdev_handle*, void*, uint32_t, uint32_t) {
    return BLOCKDEV_ERR_NO_DEVICE;
}
int32_t blockdev_write(blockdev_handle*, const void*, uint32_t, uint32_t) {
    return BLOCKDEV_ERR_NO_DEVICE;
}
int32_t blockdev_erase(blockdev_handle*, uint32_t, uint32_t) {
    return BLOCKDEV_ERR_NO_DEVICE;
}
int32_t blockdev_set_active(blockdev_handle*) {
    return BLOCKDEV_ERR_NO_DEVICE;
}
int32_t blockdev_set_bootable(blockdev_handle*) {
    return BLOCKDEV_ERR_NO_DEVICE;
}
int32_t blockdev_get_fw_version(blockdev_handle*, uint64_t*) {
    return BLOCKDEV_ERR_NO_DEVICE;
}
int32_t blockdev_fw_update(blockdev_handle*, const void*, uint32_t) {
    return BLOCKDEV_ERR_NO_DEVICE;
}
