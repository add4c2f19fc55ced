#include "tools/flash/gpt.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "tools/flash/crc.h"
#include "tools/flash/device_xml.h"

namespace flash {

namespace {

void put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint64_t get(const uint8_t* b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
    }
    return v;
}

struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

void guid(uint8_t* out, Rng& rng) {
    for (int i = 0; i < 16; ++i) {
        out[i] = static_cast<uint8_t>(rng.next());
    }
    out[7] = static_cast<uint8_t>((out[7] & 0x0F) | 0x40);  // version 4, stored little-endian
    out[8] = static_cast<uint8_t>((out[8] & 0x3F) | 0x80);
}

// Linux filesystem data: 0FC63DAF-8483-4772-8E79-3D69D8477DE4 in its on-disk byte order.
constexpr uint8_t kDataType[16] = {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47,
                                   0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4};

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        if (f) {
            std::fclose(f);
        }
        *error = "cannot write " + path;
        return false;
    }
    std::fclose(f);
    return true;
}

std::string program_line(uint64_t sector_size, const std::string& file, const std::string& label,
                         uint64_t sectors, const std::string& start) {
    return "  <program SECTOR_SIZE_IN_BYTES=\"" + std::to_string(sector_size) +
           "\" file_sector_offset=\"0\" filename=\"" + file + "\" label=\"" + label +
           "\" num_partition_sectors=\"" + std::to_string(sectors) +
           "\" physical_partition_number=\"0\" start_sector=\"" + start + "\" />\n";
}

std::string patch_line(uint64_t sector_size, uint64_t offset, const std::string& start, int size,
                       const std::string& value, const std::string& what) {
    return "  <patch SECTOR_SIZE_IN_BYTES=\"" + std::to_string(sector_size) + "\" byte_offset=\"" +
           std::to_string(offset) +
           "\" filename=\"DISK\" physical_partition_number=\"0\" size_in_bytes=\"" +
           std::to_string(size) + "\" start_sector=\"" + start + "\" value=\"" + value +
           "\" what=\"" + what + "\" />\n";
}

}  // namespace

GptDiskSpec sample_disk_spec() {
    GptDiskSpec layout_def;
    layout_def.partitions = {
        {"sbl1", 262143, 1024}, {"aboot", 1048577, 4096},   {"boot", 3333333, 8192},
        {"modem", 77, 64},      {"system", 4999999, 12288}, {"persist", 65537, 256},
    };
    return layout_def;
}

std::optional<GptDisk> build_gpt_disk(const GptDiskSpec& layout_def, const std::string& out_dir,
                                      std::string* error) {
    const uint64_t ss = layout_def.sector_size;
    if (ss < 512 || layout_def.entries == 0 || layout_def.partitions.size() > layout_def.entries) {
        *error = "bad disk layout";
        return std::nullopt;
    }
    ::mkdir(out_dir.c_str(), 0755);
    const uint64_t entry_bytes = uint64_t{layout_def.entries} * kGptEntrySize;
    // At least 16 KiB are reserved for the entry array, however few entries it holds.
    const uint64_t entry_sectors = (std::max<uint64_t>(entry_bytes, 16384) + ss - 1) / ss;
    const uint64_t first_usable = 2 + entry_sectors;
    GptDisk disk;
    disk.primary_sectors = first_usable;
    disk.backup_sectors = entry_sectors + 1;
    disk.plan_file = "plan.xml";
    Rng rng{layout_def.seed ? layout_def.seed : 1};

    std::vector<uint8_t> entries(entry_sectors * ss, 0);
    uint64_t lba = first_usable;
    for (size_t i = 0; i < layout_def.partitions.size(); ++i) {
        const GptPartitionSpec& p = layout_def.partitions[i];
        uint64_t sectors = std::max<uint64_t>((p.image_bytes + ss - 1) / ss, p.reserve_sectors);
        sectors = std::max<uint64_t>(sectors, 1);
        GptPartition part{p.name, p.name + ".img", lba, lba + sectors - 1, p.image_bytes};
        uint8_t* e = entries.data() + i * kGptEntrySize;
        std::memcpy(e, kDataType, 16);
        guid(e + 16, rng);
        std::vector<uint8_t> tmp(kGptEntrySize, 0);
        put(tmp, 32, part.first_lba, 8);
        put(tmp, 40, part.last_lba, 8);
        std::memcpy(e + 32, tmp.data() + 32, 16);
        for (size_t c = 0; c < p.name.size() && c < 36; ++c) {
            e[56 + 2 * c] = static_cast<uint8_t>(p.name[c]);
        }
        std::vector<uint8_t> image(p.image_bytes);
        for (auto& b : image) {
            b = static_cast<uint8_t>(rng.next() >> 7);
        }
        if (!write_file(out_dir + "/" + part.file, image, error)) {
            return std::nullopt;
        }
        disk.partitions.push_back(part);
        lba += sectors;
    }
    const uint64_t last_used = lba - 1;
    disk.min_disk_sectors = lba + entry_sectors + 1;
    const uint32_t entries_crc = crc32(entries.data(), entry_bytes);

    const uint64_t n = layout_def.disk_sectors.value_or(0);
    uint8_t disk_guid[16];
    guid(disk_guid, rng);
    auto header = [&](uint64_t my, uint64_t alt, uint64_t entries_lba) {
        std::vector<uint8_t> h(ss, 0);
        std::memcpy(h.data(), "EFI PART", 8);
        put(h, 8, 0x00010000, 4);
        put(h, 12, kGptHeaderSize, 4);
        put(h, 24, my, 8);
        put(h, 32, alt, 8);
        put(h, 40, first_usable, 8);
        put(h, 48, n ? n - 1 - entry_sectors - 1 : last_used, 8);
        std::memcpy(h.data() + 56, disk_guid, 16);
        put(h, 72, entries_lba, 8);
        put(h, 80, layout_def.entries, 4);
        put(h, 84, kGptEntrySize, 4);
        put(h, 88, entries_crc, 4);
        if (n) {
            put(h, 16, crc32(h.data(), kGptHeaderSize), 4);
        }
        return h;
    };

    std::vector<uint8_t> primary(first_usable * ss, 0);
    uint8_t* mbr = primary.data();
    mbr[446 + 1] = 0x00;
    mbr[446 + 2] = 0x02;  // CHS of LBA 1
    mbr[446 + 4] = 0xEE;
    mbr[446 + 5] = mbr[446 + 6] = mbr[446 + 7] = 0xFF;
    std::vector<uint8_t> m(primary.begin(), primary.begin() + 512);
    put(m, 446 + 8, 1, 4);
    put(m, 446 + 12, n ? std::min<uint64_t>(n - 1, 0xFFFFFFFF) : 0xFFFFFFFF, 4);
    m[510] = 0x55;
    m[511] = 0xAA;
    std::memcpy(primary.data(), m.data(), 512);
    auto ph = header(1, n ? n - 1 : 0, 2);
    std::memcpy(primary.data() + ss, ph.data(), ss);
    std::memcpy(primary.data() + 2 * ss, entries.data(), entries.size());

    std::vector<uint8_t> backup(disk.backup_sectors * ss, 0);
    std::memcpy(backup.data(), entries.data(), entries.size());
    auto bh = header(n ? n - 1 : 0, 1, n ? n - 1 - entry_sectors : 0);
    std::memcpy(backup.data() + entry_sectors * ss, bh.data(), ss);
    if (!write_file(out_dir + "/gpt_main0.bin", primary, error) ||
        !write_file(out_dir + "/gpt_backup0.bin", backup, error)) {
        return std::nullopt;
    }

    const std::string last = "NUM_DISK_SECTORS-1.";
    const std::string entries_start = "NUM_DISK_SECTORS-" + std::to_string(entry_sectors + 1) + ".";
    const std::string last_usable = "NUM_DISK_SECTORS-" + std::to_string(entry_sectors + 2) + ".";
    const std::string span = std::to_string(entry_bytes);
    std::string xml = "<?xml version=\"1.0\" ?>\n<data>\n  <!-- sample GPT disk -->\n";
    xml += program_line(ss, "gpt_main0.bin", "PrimaryGPT", disk.primary_sectors, "0");
    for (const GptPartition& p : disk.partitions) {
        xml += program_line(ss, p.file, p.name, (p.image_bytes + ss - 1) / ss,
                            std::to_string(p.first_lba));
    }
    xml += program_line(ss, "gpt_backup0.bin", "BackupGPT", disk.backup_sectors, entries_start);
    xml += "  <!-- fields that depend on the card's size, then the CRCs over them -->\n";
    xml += patch_line(ss, 458, "0", 4, last, "protective MBR size");
    xml += patch_line(ss, 32, "1", 8, last, "primary: backup header LBA");
    xml += patch_line(ss, 48, "1", 8, last_usable, "primary: last usable LBA");
    xml += patch_line(ss, 24, last, 8, last, "backup: its own LBA");
    xml += patch_line(ss, 48, last, 8, last_usable, "backup: last usable LBA");
    xml += patch_line(ss, 72, last, 8, entries_start, "backup: entry array LBA");
    xml += patch_line(ss, 88, "1", 4, "CRC32(2," + span + ")", "primary: entry array CRC");
    xml += patch_line(ss, 88, last, 4, "CRC32(" + entries_start + "," + span + ")",
                      "backup: entry array CRC");
    xml += patch_line(ss, 16, "1", 4, "0", "primary: clear header CRC");
    xml += patch_line(ss, 16, "1", 4, "CRC32(1,92)", "primary: header CRC");
    xml += patch_line(ss, 16, last, 4, "0", "backup: clear header CRC");
    xml += patch_line(ss, 16, last, 4, "CRC32(" + last + ",92)", "backup: header CRC");
    xml += "</data>\n";
    std::vector<uint8_t> bytes(xml.begin(), xml.end());
    if (!write_file(out_dir + "/" + disk.plan_file, bytes, error)) {
        return std::nullopt;
    }
    return disk;
}

std::string check_gpt_header(const uint8_t* h, const uint8_t* entries, size_t entries_size,
                             uint64_t my_lba, uint64_t alternate_lba, uint64_t entries_lba) {
    if (std::memcmp(h, "EFI PART", 8) != 0) {
        return "no GPT signature";
    }
    uint64_t size = get(h, 12, 4);
    if (size != kGptHeaderSize) {
        return "unexpected header size";
    }
    std::vector<uint8_t> copy(h, h + size);
    put(copy, 16, 0, 4);
    if (crc32(copy.data(), size) != get(h, 16, 4)) {
        return "header CRC does not match";
    }
    if (get(h, 24, 8) != my_lba || get(h, 32, 8) != alternate_lba || get(h, 72, 8) != entries_lba) {
        return "header positions are wrong";
    }
    uint64_t array = get(h, 80, 4) * get(h, 84, 4);
    if (array > entries_size || crc32(entries, array) != get(h, 88, 4)) {
        return "entry array CRC does not match";
    }
    return "";
}

}  // namespace flash
