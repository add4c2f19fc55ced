// The stand-in camera daemon: loads camera libraries the way the framework does and reads what
// they return by the framework's offsets. Nothing here includes the libraries' own headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lumetra::standin {}

// The framework's names for the records it exchanges with the libraries, so that calls go
// through the functions' own types; their layouts are read by offset, never from a header.
struct RegisterSetting;
struct SensorExposureInfo;
namespace lumetra {
struct EepromControl;
}

namespace camd {

namespace standin = lumetra::standin;

constexpr size_t kPtr = sizeof(void*);
constexpr bool kRealWidth = kPtr == 4;

// A library opened with dlopen; closed on destruction.
class Library {
  public:
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    void* symbol(const char* name) const;
    // Calls the exported no-argument entry and returns what it gives.
    void* callEntry(const char* name) const;

  private:
    void* handle_ = nullptr;
    std::string error_;
};

// Reads little-endian fields of a record in place by byte offset.
class View {
  public:
    explicit View(const void* base) : base_(static_cast<const uint8_t*>(base)) {}
    template <typename T>
    T get(size_t offset) const {
        T v;
        std::memcpy(&v, base_ + offset, sizeof v);
        return v;
    }
    uint8_t u8(size_t o) const { return base_[o]; }
    uint16_t u16(size_t o) const { return get<uint16_t>(o); }
    uint32_t u32(size_t o) const { return get<uint32_t>(o); }
    float f32(size_t o) const { return get<float>(o); }
    double f64(size_t o) const { return get<double>(o); }
    void* ptr(size_t o) const { return get<void*>(o); }
    std::string str(size_t o, size_t max) const;
    const uint8_t* bytes() const { return base_; }

  private:
    const uint8_t* base_;
};

struct Write {
    uint16_t addr;
    uint16_t data;
    uint32_t delay = 0;
    bool operator==(const Write& o) const {
        return addr == o.addr && data == o.data && delay == o.delay;
    }
};
std::ostream& operator<<(std::ostream& os, const Write& w);

struct Power {
    uint32_t type;
    uint32_t index;
    uint32_t config;
    uint32_t delay;
    bool operator==(const Power& o) const {
        return type == o.type && index == o.index && config == o.config && delay == o.delay;
    }
};
std::ostream& operator<<(std::ostream& os, const Power& p);

// A power sequence of 12 entries and a count, at the given offset.
std::vector<Power> readPower(const View& v, size_t offset);

// An inline setting array of `capacity` entries: the writes up to the first all-zero entry.
struct InlineSetting {
    std::vector<Write> writes;
    uint16_t count;
    uint32_t addrType;
    uint32_t dataType;
    uint16_t delay;
};
InlineSetting readInlineSetting(const View& v, size_t offset, size_t capacity);

// Entries of a RegisterSetting the libraries fill: pointer, count, widths, delay.
namespace setting {
constexpr size_t kPointer = 0;
constexpr size_t kSize = kPtr;
constexpr size_t kAddrType = kPtr + 4;
constexpr size_t kDataType = kPtr + 8;
constexpr size_t kDelay = kPtr + 12;
constexpr size_t kBytes = kPtr == 4 ? 20 : 24;
}  // namespace setting

// A RegisterSetting owned by the daemon, with the entries it points to.
class OutSetting {
  public:
    explicit OutSetting(size_t entries = 64);
    void* record() { return bytes_.data(); }
    uint16_t size() const { return View(bytes_.data()).u16(setting::kSize); }
    uint32_t addrType() const { return View(bytes_.data()).u32(setting::kAddrType); }
    uint32_t dataType() const { return View(bytes_.data()).u32(setting::kDataType); }
    uint16_t delay() const { return View(bytes_.data()).u16(setting::kDelay); }
    const void* pointer() const { return View(bytes_.data()).ptr(setting::kPointer); }
    // The first n entries where the record points.
    std::vector<Write> writes(size_t n) const;
    std::vector<Write> writes() const { return writes(size()); }
    void fillEntries(uint8_t byte);

  private:
    alignas(8) std::array<uint8_t, 24> bytes_{};
    std::vector<uint32_t> entries_;  // 8 bytes per entry, 4-aligned
};

// Reads the `count` entries of a RegisterSetting record.
std::vector<Write> settingWrites(const void* settingRecord);

}  // namespace camd
