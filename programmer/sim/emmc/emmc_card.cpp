#include "programmer/sim/emmc/emmc_card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "programmer/storage/blockdev.h"

namespace sim {

namespace {

emmc_card* g_current = nullptr;

constexpr const char kDescriptionFile[] = "card.conf";

std::string image_name(const std::string& dir, uint32_t partition) {
    return dir + "/part" + std::to_string(partition) + ".img";
}

uint64_t parse_u64(const std::string& key, const std::string& value) {
    size_t used = 0;
    unsigned long long v = 0;
    try {
        v = std::stoull(value, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != value.size()) {
        throw std::runtime_error("emmc description: bad value for " + key + ": " + value);
    }
    return v;
}

uint32_t parse_u32(const std::string& key, const std::string& value) {
    const uint64_t v = parse_u64(key, value);
    if (v > 0xffffffffu) {
        throw std::runtime_error("emmc description: value out of range for " + key);
    }
    return static_cast<uint32_t>(v);
}

void parse_fault(const std::string& key, const std::string& value, uint32_t* partition,
                 uint32_t* sector) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos) {
        throw std::runtime_error("emmc description: " + key + " wants PARTITION:SECTOR");
    }
    *partition = parse_u32(key, value.substr(0, colon));
    *sector = parse_u32(key, value.substr(colon + 1));
}

bool covers(uint32_t fault_partition, uint32_t fault_sector, uint32_t partition, uint32_t start,
            uint32_t count) {
    return fault_partition == partition && fault_sector >= start &&
           static_cast<uint64_t>(fault_sector) < static_cast<uint64_t>(start) + count;
}

}  // namespace

void emmc_attach(emmc_card* card) {
    emmc_reset_handles();
    g_current = card;
}
emmc_card* emmc_current() {
    return g_current;
}

std::string emmc_description_text(const emmc_description& d) {
    std::ostringstream out;
    out << "# Emulated eMMC card. Sizes in sectors; faults as PARTITION:SECTOR.\n";
    out << "block_size=" << d.block_size << "\n";
    for (uint32_t p = 0; p < kEmmcPartitions; ++p) {
        out << "sectors." << p << "=" << d.sectors[p] << "\n";
    }
    out << "mfr_id=" << d.mfr_id << "\n";
    out << "oem_id=" << d.oem_id << "\n";
    out << "product_name=" << d.product_name << "\n";
    out << "serial=" << d.serial << "\n";
    out << "fw_version=" << d.fw_version << "\n";
    out << "boot_partition=" << d.boot_partition << "\n";
    if (d.fault_read_partition != kEmmcNoFault) {
        out << "fault_read=" << d.fault_read_partition << ":" << d.fault_read_sector << "\n";
    }
    if (d.fault_write_partition != kEmmcNoFault) {
        out << "fault_write=" << d.fault_write_partition << ":" << d.fault_write_sector << "\n";
    }
    if (d.corrupt_writes) {
        out << "corrupt_writes=1\n";
    }
    return out.str();
}

emmc_description emmc_parse_description(const std::string& text) {
    emmc_description d;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            throw std::runtime_error("emmc description: not key=value: " + line);
        }
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "block_size") {
            d.block_size = parse_u32(key, value);
        } else if (key.rfind("sectors.", 0) == 0) {
            const uint32_t p = parse_u32(key, key.substr(8));
            if (p >= kEmmcPartitions) {
                throw std::runtime_error("emmc description: no partition " + key);
            }
            d.sectors[p] = parse_u32(key, value);
        } else if (key == "mfr_id") {
            d.mfr_id = parse_u32(key, value);
        } else if (key == "oem_id") {
            d.oem_id = parse_u32(key, value);
        } else if (key == "product_name") {
            d.product_name = value.substr(0, kBlockDevProductNameSize - 1);
        } else if (key == "serial") {
            d.serial = parse_u32(key, value);
        } else if (key == "fw_version") {
            d.fw_version = parse_u64(key, value);
        } else if (key == "boot_partition") {
            d.boot_partition = parse_u32(key, value);
        } else if (key == "fault_read") {
            parse_fault(key, value, &d.fault_read_partition, &d.fault_read_sector);
        } else if (key == "fault_write") {
            parse_fault(key, value, &d.fault_write_partition, &d.fault_write_sector);
        } else if (key == "corrupt_writes") {
            d.corrupt_writes = parse_u32(key, value) != 0;
        }
    }
    if (d.block_size == 0 || d.block_size % 512 != 0 || d.sectors[0] == 0) {
        throw std::runtime_error("emmc description: needs a user area and a block size of 512*n");
    }
    return d;
}

std::unique_ptr<emmc_card> emmc_card::open_dir(const std::string& dir,
                                               const emmc_description& defaults) {
    std::unique_ptr<emmc_card> card(new emmc_card());
    card->dir_ = dir;
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        throw std::runtime_error("emmc: cannot create " + dir + ": " + strerror(errno));
    }
    const std::string desc_path = dir + "/" + kDescriptionFile;
    std::ifstream in(desc_path);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        card->desc_ = emmc_parse_description(text.str());
    } else {
        card->desc_ = defaults;
        card->save_description();
    }
    for (uint32_t p = 0; p < kEmmcPartitions; ++p) {
        if (card->desc_.sectors[p] == 0) {
            continue;
        }
        const std::string path = image_name(dir, p);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw std::runtime_error("emmc: cannot open " + path + ": " + strerror(errno));
        }
        card->fds_[p] = fd;
        struct stat st;
        const off_t size = static_cast<off_t>(card->desc_.sectors[p]) * card->desc_.block_size;
        if (fstat(fd, &st) != 0) {
            throw std::runtime_error("emmc: cannot stat " + path);
        }
        if (st.st_size > size) {
            throw std::runtime_error("emmc: " + path + " is larger than its partition");
        }
        // Sparse: a fresh card costs no disk space until it is written.
        if (st.st_size < size && ftruncate(fd, size) != 0) {
            throw std::runtime_error("emmc: cannot size " + path);
        }
    }
    return card;
}

std::unique_ptr<emmc_card> emmc_card::in_memory(const emmc_description& description) {
    std::unique_ptr<emmc_card> card(new emmc_card());
    card->desc_ = description;
    for (uint32_t p = 0; p < kEmmcPartitions; ++p) {
        card->memory_[p].assign(
            static_cast<size_t>(description.sectors[p]) * description.block_size, 0);
    }
    return card;
}

emmc_card::~emmc_card() {
    if (g_current == this) {
        g_current = nullptr;
    }
    for (int fd : fds_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

uint32_t emmc_card::num_physical_partitions() const {
    uint32_t n = 4;  // user, two boot partitions and the replay-protected one always exist
    for (uint32_t p = 4; p < kEmmcPartitions; ++p) {
        if (desc_.sectors[p] != 0) {
            n = p + 1;
        }
    }
    return n;
}

bool emmc_card::present(uint32_t partition) const {
    return partition < kEmmcPartitions && desc_.sectors[partition] != 0;
}

uint32_t emmc_card::sectors(uint32_t partition) const {
    return present(partition) ? desc_.sectors[partition] : 0;
}

bool emmc_card::range_ok(uint32_t partition, uint32_t start, uint32_t count) const {
    return present(partition) && static_cast<uint64_t>(start) + count <= desc_.sectors[partition];
}

int32_t emmc_card::io(bool write, uint32_t partition, uint64_t offset, void* bytes, uint64_t n) {
    if (dir_.empty()) {
        uint8_t* base = memory_[partition].data() + offset;
        if (write) {
            memcpy(base, bytes, n);
        } else {
            memcpy(bytes, base, n);
        }
        return BLOCKDEV_OK;
    }
    uint8_t* p = static_cast<uint8_t*>(bytes);
    while (n > 0) {
        const ssize_t done = write ? pwrite(fds_[partition], p, n, static_cast<off_t>(offset))
                                   : pread(fds_[partition], p, n, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return BLOCKDEV_ERR_IO;
        }
        p += done;
        offset += static_cast<uint64_t>(done);
        n -= static_cast<uint64_t>(done);
    }
    return BLOCKDEV_OK;
}

int32_t emmc_card::read(uint32_t partition, uint32_t start, uint32_t count, void* out) {
    if (!range_ok(partition, start, count) || out == nullptr) {
        return BLOCKDEV_ERR_RANGE;
    }
    if (covers(desc_.fault_read_partition, desc_.fault_read_sector, partition, start, count)) {
        return BLOCKDEV_ERR_IO;
    }
    return io(false, partition, static_cast<uint64_t>(start) * desc_.block_size, out,
              static_cast<uint64_t>(count) * desc_.block_size);
}

int32_t emmc_card::write(uint32_t partition, uint32_t start, uint32_t count, const void* in) {
    if (!range_ok(partition, start, count) || in == nullptr) {
        return BLOCKDEV_ERR_RANGE;
    }
    if (covers(desc_.fault_write_partition, desc_.fault_write_sector, partition, start, count)) {
        return BLOCKDEV_ERR_IO;
    }
    const uint64_t offset = static_cast<uint64_t>(start) * desc_.block_size;
    const uint64_t n = static_cast<uint64_t>(count) * desc_.block_size;
    int32_t rc = io(true, partition, offset, const_cast<void*>(in), n);
    if (rc == BLOCKDEV_OK && desc_.corrupt_writes && n > 0) {
        uint8_t first = 0;
        rc = io(false, partition, offset, &first, 1);
        first = static_cast<uint8_t>(~first);
        if (rc == BLOCKDEV_OK) {
            rc = io(true, partition, offset, &first, 1);
        }
    }
    return rc;
}

int32_t emmc_card::erase(uint32_t partition, uint32_t start, uint32_t count) {
    if (!range_ok(partition, start, count)) {
        return BLOCKDEV_ERR_RANGE;
    }
    const uint64_t offset = static_cast<uint64_t>(start) * desc_.block_size;
    const uint64_t n = static_cast<uint64_t>(count) * desc_.block_size;
    if (dir_.empty()) {
        memset(memory_[partition].data() + offset, 0, n);
        return BLOCKDEV_OK;
    }
    // Erased sectors read as zeros; punching a hole keeps the image sparse.
    if (fallocate(fds_[partition], FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                  static_cast<off_t>(offset), static_cast<off_t>(n)) == 0) {
        return BLOCKDEV_OK;
    }
    std::vector<uint8_t> zeros(64 * 1024, 0);
    uint64_t done = 0;
    while (done < n) {
        const uint64_t step = n - done < zeros.size() ? n - done : zeros.size();
        const int32_t rc = io(true, partition, offset + done, zeros.data(), step);
        if (rc != BLOCKDEV_OK) {
            return rc;
        }
        done += step;
    }
    return BLOCKDEV_OK;
}

int32_t emmc_card::set_boot_partition(uint32_t partition) {
    // The card can boot from its user area or from one of its two boot partitions.
    if (partition > 2 || !present(partition)) {
        return BLOCKDEV_ERR_UNSUPPORTED;
    }
    desc_.boot_partition = partition;
    save_description();
    return BLOCKDEV_OK;
}

int32_t emmc_card::firmware_update(const void* image, uint32_t size) {
    if (image == nullptr || size == 0) {
        return BLOCKDEV_ERR_INVALID;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    firmware_.assign(bytes, bytes + size);
    desc_.fw_version += 1;
    if (!dir_.empty()) {
        std::ofstream out(dir_ + "/firmware.bin", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), size);
        if (!out) {
            return BLOCKDEV_ERR_IO;
        }
    }
    save_description();
    return BLOCKDEV_OK;
}

void emmc_card::save_description() const {
    if (dir_.empty()) {
        return;
    }
    const std::string path = dir_ + "/" + kDescriptionFile;
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << emmc_description_text(desc_);
        if (!out) {
            throw std::runtime_error("emmc: cannot write " + tmp);
        }
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("emmc: cannot replace " + path);
    }
}

}  // namespace sim
