// The eMMC card of the emulated device: one image file per physical partition and a small
// description file (geometry, identity, firmware version, boot configuration, injected faults).
// A directory is given a default geometry on first use; images never grow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

constexpr uint32_t kEmmcPartitions = 8;  // user, boot 1, boot 2, replay-protected, GP 1-4
constexpr uint32_t kEmmcNoFault = 0xffffffffu;

struct emmc_description {
    uint32_t block_size = 512;
    // Sectors of each physical partition; 0 = not present.
    uint32_t sectors[kEmmcPartitions] = {2097152, 8192, 8192, 256, 0, 0, 0, 0};
    uint32_t mfr_id = 0x15;
    uint32_t oem_id = 0x100;
    std::string product_name = "EMUL8G";
    uint32_t serial = 0x1234abcd;
    uint64_t fw_version = 1;
    uint32_t boot_partition = 0;  // physical partition the chip boots from
    // Faults: a transfer that covers the sector fails (partition, sector).
    uint32_t fault_read_partition = kEmmcNoFault;
    uint32_t fault_read_sector = kEmmcNoFault;
    uint32_t fault_write_partition = kEmmcNoFault;
    uint32_t fault_write_sector = kEmmcNoFault;
    bool corrupt_writes = false;  // stores every written run with its first byte inverted
};

// Result codes match the card driver's (programmer/storage/blockdev.h).
class emmc_card {
  public:
    // Opens (or creates with `defaults`) the card in `dir`; throws std::runtime_error.
    static std::unique_ptr<emmc_card> open_dir(const std::string& dir,
                                               const emmc_description& defaults = {});
    static std::unique_ptr<emmc_card> in_memory(const emmc_description& description);
    ~emmc_card();
    emmc_card(const emmc_card&) = delete;
    emmc_card& operator=(const emmc_card&) = delete;

    const emmc_description& description() const { return desc_; }
    emmc_description& faults() { return desc_; }  // tests adjust the fault fields
    uint32_t num_physical_partitions() const;
    bool present(uint32_t partition) const;
    uint32_t sectors(uint32_t partition) const;

    int32_t read(uint32_t partition, uint32_t start, uint32_t count, void* out);
    int32_t write(uint32_t partition, uint32_t start, uint32_t count, const void* in);
    int32_t erase(uint32_t partition, uint32_t start, uint32_t count);
    void set_active(uint32_t partition) { active_ = partition; }
    uint32_t active() const { return active_; }
    int32_t set_boot_partition(uint32_t partition);
    int32_t firmware_update(const void* image, uint32_t size);
    const std::vector<uint8_t>& firmware() const { return firmware_; }

  private:
    emmc_card() = default;
    bool range_ok(uint32_t partition, uint32_t start, uint32_t count) const;
    void save_description() const;
    int32_t io(bool write, uint32_t partition, uint64_t offset, void* bytes, uint64_t n);

    emmc_description desc_;
    std::string dir_;  // empty: in memory
    int fds_[kEmmcPartitions] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<uint8_t> memory_[kEmmcPartitions];
    std::vector<uint8_t> firmware_;
    uint32_t active_ = 0;
};

// The card the card driver's host body drives (one per process at a time).
void emmc_attach(emmc_card* card);
emmc_card* emmc_current();
// Forgets every open card-driver handle (a chip reset); attaching a card does this too.
void emmc_reset_handles();

std::string emmc_description_text(const emmc_description& d);
// Unknown keys are ignored; a malformed value throws std::runtime_error.
emmc_description emmc_parse_description(const std::string& text);

}  // namespace sim
