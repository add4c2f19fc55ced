#include "programmer/storage/prog_storage.h"

#include "programmer/platform/boot_hooks.h"  // prog_log
#include "programmer/protocol/sector_expr.h"

namespace {

constexpr uint8_t kUserArea = 0;

int ascii_lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

bool name_is(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (ascii_lower(static_cast<unsigned char>(*a)) !=
            ascii_lower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == '\0' && *b == '\0';
}

blockdev_handle* current_handle(prog_storage* s) {
    if (s->current >= kStoragePartitions) {
        return nullptr;
    }
    return s->handles[s->current];
}

// The card driver takes a 32-bit start and a 16-bit count; wider values are refused, not cut.
bool transfer_fits(uint64_t start, uint64_t count) {
    return start <= kStorageMaxStart && count <= kStorageMaxCount;
}

bool user_area_info(prog_storage* s, blockdev_info* info) {
    return s->handles[kUserArea] != nullptr &&
           blockdev_get_info(s->handles[kUserArea], info) == BLOCKDEV_OK;
}

}  // namespace

void prog_storage_reset_handles(prog_storage* s) {
    for (blockdev_handle*& h : s->handles) {
        h = nullptr;
    }
    s->slot = 0;
    s->current = kStorageNoPartition;
    s->sector_size = kStorageDefaultSectorSize;
}

int prog_storage_open_all(prog_storage* s) {
    for (uint32_t n = 0; n < kStoragePartitions; ++n) {
        if (n != kStorageReplayProtected && s->handles[n] == nullptr) {
            s->handles[n] = blockdev_open(s->slot, n);
        }
    }
    blockdev_info info;
    if (!user_area_info(s, &info)) {
        return 0;
    }
    if (info.num_blocks != 0) {
        s->sector_size = info.block_size;
    }
    // Only the partition the driver works on; the card's boot configuration is left alone.
    blockdev_set_active(s->handles[kUserArea]);
    return 1;
}

int storage_close_all(prog_storage* s, int32_t* error) {
    for (blockdev_handle*& h : s->handles) {
        if (h == nullptr) {
            continue;
        }
        const int32_t rc = blockdev_close(h);
        if (rc != BLOCKDEV_OK) {
            if (error != nullptr) {
                *error = rc;
            }
            return 0;
        }
        h = nullptr;
    }
    return 1;
}

int storage_select_partition(prog_storage* s, uint64_t n) {
    if (n >= kStoragePartitions || n == kStorageReplayProtected) {
        return 0;
    }
    blockdev_info info;
    if (!user_area_info(s, &info) || info.num_physical_partitions == 0 ||
        n > info.num_physical_partitions - 1) {
        return 0;
    }
    s->current = static_cast<uint8_t>(n);
    return 1;
}

int storage_release_partition(prog_storage* s) {
    if (s->current == kStorageNoPartition) {
        return 0;
    }
    s->current = kStorageNoPartition;
    return 1;
}

uint32_t storage_num_sectors(prog_storage* s) {
    blockdev_handle* h = current_handle(s);
    blockdev_info info;
    if (h == nullptr || blockdev_get_info(h, &info) != BLOCKDEV_OK) {
        return 0;
    }
    return info.num_blocks;
}

int storage_read_sectors(prog_storage* s, void* buffer, uint64_t start, uint64_t count) {
    blockdev_handle* h = current_handle(s);
    if (h == nullptr || !transfer_fits(start, count)) {
        return 0;
    }
    return blockdev_read(h, buffer, static_cast<uint32_t>(start), static_cast<uint32_t>(count)) ==
                   BLOCKDEV_OK
               ? 1
               : 0;
}

int storage_write_sectors(prog_storage* s, const void* buffer, uint64_t start, uint64_t count,
                          int32_t* error) {
    blockdev_handle* h = current_handle(s);
    int32_t rc = BLOCKDEV_ERR_INVALID;
    if (h != nullptr && transfer_fits(start, count)) {
        rc = blockdev_write(h, buffer, static_cast<uint32_t>(start), static_cast<uint32_t>(count));
    }
    if (error != nullptr) {
        *error = rc;
    }
    return rc == BLOCKDEV_OK ? 1 : 0;
}

int storage_erase_sectors(prog_storage* s, uint64_t start, uint64_t count) {
    blockdev_handle* h = current_handle(s);
    if (h == nullptr || start > kStorageMaxStart || count > 0xffffffffu - start) {
        return 0;
    }
    return blockdev_erase(h, static_cast<uint32_t>(start), static_cast<uint32_t>(count)) ==
                   BLOCKDEV_OK
               ? 1
               : 0;
}

int storage_erase_all(prog_storage* s) {
    const uint32_t blocks = storage_num_sectors(s);
    if (blocks == 0) {
        return 0;
    }
    // Every sector, the last one included.
    return storage_erase_sectors(s, 0, blocks);
}

int storage_set_bootable(prog_storage* s) {
    blockdev_handle* h = current_handle(s);
    return h != nullptr && blockdev_set_bootable(h) == BLOCKDEV_OK ? 1 : 0;
}

int storage_set_extra(prog_storage* s, const char* name, const char* value) {
    static const char* const kDrives[] = {"DRIVE4_SIZE_IN_KB", "DRIVE5_SIZE_IN_KB",
                                          "DRIVE6_SIZE_IN_KB", "DRIVE7_SIZE_IN_KB"};
    uint32_t* field = nullptr;
    bool in_kb = false;
    for (int i = 0; i < 4; ++i) {
        if (name_is(name, kDrives[i])) {
            field = &s->drive_size[i];
            in_kb = true;
        }
    }
    if (name_is(name, "ENH_SIZE")) {
        field = &s->enh_size;
    } else if (name_is(name, "ENH_START_ADDR")) {
        field = &s->enh_start_addr;
    } else if (name_is(name, "GPP_ENH_FLAG")) {
        field = &s->gpp_enh_flag;
    }
    if (field == nullptr) {
        return 0;
    }
    bool ok = false;
    const uint64_t v = parse_number(value, &ok);
    const uint64_t stored = in_kb ? v * 2 : v;
    if (!ok || stored > 0xffffffffu || (in_kb && v > 0x7fffffffu)) {
        *field = 0;
        return 0;
    }
    *field = static_cast<uint32_t>(stored);
    return 1;
}

void storage_log_extras(prog_storage* s) {
    for (int i = 0; i < 4; ++i) {
        prog_log("DRIVE%d_SIZE_IN_KB %d", i + 4, static_cast<int>(s->drive_size[i] / 2));
    }
    prog_log("ENH_SIZE %d", static_cast<int>(s->enh_size));
    prog_log("ENH_START_ADDR %d", static_cast<int>(s->enh_start_addr));
    prog_log("GPP_ENH_FLAG %d", static_cast<int>(s->gpp_enh_flag));
}

int storage_commit_extras(prog_storage* /*s*/) {
    prog_log("would have committed here");
    return 1;
}

int storage_log_info(prog_storage* s) {
    blockdev_handle* h = current_handle(s);
    blockdev_info info;
    if (h == nullptr || blockdev_get_info(h, &info) != BLOCKDEV_OK) {
        return 0;
    }
    prog_log("num_partition_sectors=%d", static_cast<int>(info.num_blocks));
    prog_log("SECTOR_SIZE_IN_BYTES=%d", static_cast<int>(info.block_size));
    prog_log("num_physical_partitions=%d", static_cast<int>(info.num_physical_partitions));
    prog_log("MFR_ID=%d", static_cast<int>(info.mfr_id));
    prog_log("OEM_ID=%d", static_cast<int>(info.oem_id));
    prog_log("Product name=%s", info.product_name);
    uint64_t version = 0;
    const int32_t rc = blockdev_get_fw_version(h, &version);
    if (rc != BLOCKDEV_OK) {
        prog_log("SDCC Failed to get FW Version %d", static_cast<int>(rc));
        version = 0;
    }
    prog_log(
        "{&quot;storage_info&quot;: {&quot;total_blocks&quot;:%u, &quot;block_size&quot;:%u, "
        "&quot;page_size&quot;:%u, &quot;num_physical&quot;:%u, &quot;mfr_id&quot;:%u, "
        "&quot;serial_num&quot;:%u, &quot;fw_version&quot;:&quot;%llu&quot;,"
        "&quot;mem_type&quot;:&quot;eMMC&quot;,&quot;prod_name&quot;:&quot;%s&quot;}}",
        static_cast<unsigned>(info.num_blocks), static_cast<unsigned>(info.block_size),
        static_cast<unsigned>(info.block_size), static_cast<unsigned>(info.num_physical_partitions),
        static_cast<unsigned>(info.mfr_id), static_cast<unsigned>(info.serial_num),
        static_cast<unsigned long long>(version), info.product_name);
    return 1;
}

int storage_firmware_update(prog_storage* s, const void* image, uint32_t size, int32_t* error) {
    blockdev_handle* user = blockdev_open(s->slot, kUserArea);
    if (user == nullptr) {
        prog_log("Could not open User partition. Check card.");
        return 0;
    }
    uint64_t old_version = 0;
    blockdev_get_fw_version(user, &old_version);
    int32_t rc = blockdev_fw_update(user, image, size);
    blockdev_close(user);
    if (rc != BLOCKDEV_OK) {
        prog_log("FW Update failed, card error %d", static_cast<int>(rc));
        if (error != nullptr) {
            *error = rc;
        }
        return 0;
    }
    if (!storage_close_all(s, &rc)) {
        prog_log("Failed to close all handles and deinit device");
        prog_log("Deinit error %d", static_cast<int>(rc));
        if (error != nullptr) {
            *error = rc;
        }
        return 0;
    }
    if (!prog_storage_open_all(s)) {
        prog_log("Failed to Re-Initialize HW. Please Powercycle device and try");
        return 0;
    }
    user = s->handles[kUserArea];
    uint64_t new_version = 0;
    if (user == nullptr || blockdev_get_fw_version(user, &new_version) != BLOCKDEV_OK) {
        prog_log("Could not open User partition after reset. Check card.");
        return 0;
    }
    prog_log("FW Update Successful. FW Version updated from '0x%X' to '0x%X'",
             static_cast<unsigned>(old_version), static_cast<unsigned>(new_version));
    return 1;
}
