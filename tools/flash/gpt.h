// A sample GPT disk for the device: protective MBR, primary header and entry array, partition
// images, backup entry array and header, and the flashing plan that writes them. The backup
// table goes to "NUM_DISK_SECTORS-33.", and the fields that depend on the card's size, with
// both CRCs, are set by patch elements on the device, so the plan fits any card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace flash {

struct GptPartitionSpec {
    std::string name;
    uint64_t image_bytes = 0;      // odd sizes welcome: the last sector is zero padded
    uint64_t reserve_sectors = 0;  // 0: just the image
};

struct GptDiskSpec {
    uint64_t sector_size = 512;
    uint32_t entries = 128;
    uint32_t seed = 1;  // partition contents and GUIDs, so a rebuild gives the same disk
    std::vector<GptPartitionSpec> partitions;
    // When known, the local images also carry the size-dependent fields and CRCs, so that they
    // equal what the device holds after the patches.
    std::optional<uint64_t> disk_sectors;
};

struct GptPartition {
    std::string name;
    std::string file;  // image file name, relative to the output folder
    uint64_t first_lba = 0, last_lba = 0, image_bytes = 0;
};

struct GptDisk {
    std::vector<GptPartition> partitions;
    std::string plan_file;         // "plan.xml" in the output folder
    uint64_t primary_sectors = 0;  // MBR + header + entries
    uint64_t backup_sectors = 0;   // entries + header
    uint64_t min_disk_sectors = 0;
};

constexpr uint64_t kGptHeaderSize = 92;
constexpr uint64_t kGptEntrySize = 128;

std::optional<GptDisk> build_gpt_disk(const GptDiskSpec& layout_def, const std::string& out_dir,
                                      std::string* error);

// The demo's disk: several partitions with images of odd sizes.
GptDiskSpec sample_disk_spec();

// Checks a GPT header sector and its entry array as a reader of the disk would: signature,
// header CRC, entry-array CRC, its own and the other header's position. Empty when sound.
std::string check_gpt_header(const uint8_t* header, const uint8_t* entries, size_t entries_size,
                             uint64_t my_lba, uint64_t alternate_lba, uint64_t entries_lba);

}  // namespace flash
