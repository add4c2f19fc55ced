// The card driver's handles on the emulated chip: each drives one partition of the attached card.
#include <cstring>

#include "programmer/sim/emmc/emmc_card.h"
#include "programmer/storage/blockdev.h"

namespace {

constexpr int kHandlePool = 16;
blockdev_handle g_handles[kHandlePool];

sim::emmc_card* card_of(blockdev_handle* h) {
    if (h == nullptr || h->magic != kBlockDevMagic || h < g_handles ||
        h >= g_handles + kHandlePool) {
        return nullptr;
    }
    return sim::emmc_current();
}

}  // namespace

namespace sim {
// A chip reset forgets every handle the previous run opened.
void emmc_reset_handles() {
    for (blockdev_handle& h : g_handles) {
        h.magic = 0;
    }
}
}  // namespace sim

blockdev_handle* blockdev_open(uint32_t slot, uint32_t partition) {
    sim::emmc_card* card = sim::emmc_current();
    if (card == nullptr || slot != 0 || !card->present(partition)) {
        return nullptr;
    }
    for (blockdev_handle& h : g_handles) {
        if (h.magic != kBlockDevMagic) {
            h.magic = kBlockDevMagic;
            h.slot = static_cast<uint16_t>(slot);
            h.partition = static_cast<uint8_t>(partition);
            return &h;
        }
    }
    return nullptr;
}

int32_t blockdev_close(blockdev_handle* h) {
    if (card_of(h) == nullptr) {
        return BLOCKDEV_ERR_INVALID;
    }
    h->magic = 0;
    return BLOCKDEV_OK;
}

int32_t blockdev_get_info(blockdev_handle* h, blockdev_info* info) {
    sim::emmc_card* card = card_of(h);
    if (card == nullptr || info == nullptr) {
        return BLOCKDEV_ERR_INVALID;
    }
    const sim::emmc_description& d = card->description();
    info->num_blocks = card->sectors(h->partition);
    info->block_size = d.block_size;
    info->num_physical_partitions = card->num_physical_partitions();
    info->mfr_id = d.mfr_id;
    info->oem_id = d.oem_id;
    info->serial_num = d.serial;
    memset(info->product_name, 0, sizeof(info->product_name));
    memcpy(info->product_name, d.product_name.c_str(),
           d.product_name.size() < kBlockDevProductNameSize - 1 ? d.product_name.size()
                                                                : kBlockDevProductNameSize - 1);
    return BLOCKDEV_OK;
}

int32_t blockdev_read(blockdev_handle* h, void* buffer, uint32_t start, uint32_t count) {
    sim::emmc_card* card = card_of(h);
    return card == nullptr ? BLOCKDEV_ERR_INVALID : card->read(h->partition, start, count, buffer);
}

int32_t blockdev_write(blockdev_handle* h, const void* buffer, uint32_t start, uint32_t count) {
    sim::emmc_card* card = card_of(h);
    return card == nullptr ? BLOCKDEV_ERR_INVALID : card->write(h->partition, start, count, buffer);
}

int32_t blockdev_erase(blockdev_handle* h, uint32_t start, uint32_t count) {
    sim::emmc_card* card = card_of(h);
    return card == nullptr ? BLOCKDEV_ERR_INVALID : card->erase(h->partition, start, count);
}

int32_t blockdev_set_active(blockdev_handle* h) {
    sim::emmc_card* card = card_of(h);
    if (card == nullptr) {
        return BLOCKDEV_ERR_INVALID;
    }
    card->set_active(h->partition);
    return BLOCKDEV_OK;
}

int32_t blockdev_set_bootable(blockdev_handle* h) {
    sim::emmc_card* card = card_of(h);
    return card == nullptr ? BLOCKDEV_ERR_INVALID : card->set_boot_partition(h->partition);
}

int32_t blockdev_get_fw_version(blockdev_handle* h, uint64_t* version) {
    sim::emmc_card* card = card_of(h);
    if (card == nullptr || version == nullptr) {
        return BLOCKDEV_ERR_INVALID;
    }
    *version = card->description().fw_version;
    return BLOCKDEV_OK;
}

int32_t blockdev_fw_update(blockdev_handle* h, const void* image, uint32_t size) {
    sim::emmc_card* card = card_of(h);
    return card == nullptr ? BLOCKDEV_ERR_INVALID : card->firmware_update(image, size);
}
