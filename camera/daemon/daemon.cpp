/*
 * Opens camera libraries with dlopen, calls their entry points and decodes the records they hand
 * back by byte offset. Library keeps the handle for its lifetime, so pointers got from symbol or
 * callEntry must not be used after it is destroyed. The read functions go through View to turn raw
 * bytes into Power and Write values that can be compared and printed. OutSetting works the other
 * way: it lends a library a record and an entry buffer to fill.
 */
#include "daemon.h"

#include <dlfcn.h>

#include <ostream>

namespace camd {

Library::Library(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // Fetched at once, because a later dl call replaces the message; it may also be null.
        const char* e = dlerror();
        error_ = e ? e : "dlopen failed";
    }
}

Library::~Library() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* Library::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

void* Library::callEntry(const char* name) const {
    void* sym = symbol(name);
    if (sym == nullptr) {
        return nullptr;
    }
    auto entry = reinterpret_cast<void* (*)()>(sym);
    return entry();
}

std::string View::str(size_t o, size_t max) const {
    const char* p = reinterpret_cast<const char*>(base_ + o);
    // strnlen stops at max, so a field without a terminator isn't overrun.
    return std::string(p, strnlen(p, max));
}

std::ostream& operator<<(std::ostream& os, const Write& w) {
    return os << "{0x" << std::hex << w.addr << "=0x" << w.data << std::dec << " d" << w.delay
              << "}";
}

std::ostream& operator<<(std::ostream& os, const Power& p) {
    return os << "{" << p.type << "," << p.index << "," << p.config << "," << p.delay << "}";
}

std::vector<Power> readPower(const View& v, size_t offset) {
    constexpr size_t kEntries = 12;
    const uint32_t count = v.u32(offset + kEntries * 16);
    std::vector<Power> out;
    // The count comes from the record, so it is capped: a stored 20 still reads 12 entries.
    for (size_t i = 0; i < count && i < kEntries; ++i) {
        const size_t e = offset + 16 * i;
        out.push_back({v.u32(e), v.u32(e + 4), v.u32(e + 8), v.u32(e + 12)});
    }
    return out;
}

InlineSetting readInlineSetting(const View& v, size_t offset, size_t capacity) {
    InlineSetting s;
    for (size_t i = 0; i < capacity; ++i) {
        const size_t e = offset + 8 * i;
        Write w{v.u16(e), v.u16(e + 2), v.u32(e + 4)};
        // All three fields must be zero to end the list; {0, 0} with a delay of 5 is kept.
        if (w.addr == 0 && w.data == 0 && w.delay == 0) {
            break;
        }
        s.writes.push_back(w);
    }
    const size_t tail = offset + 8 * capacity;
    s.count = v.u16(tail);
    s.addrType = v.u32(tail + 4);
    s.dataType = v.u32(tail + 8);
    s.delay = v.u16(tail + 12);
    return s;
}

OutSetting::OutSetting(size_t entries) : entries_(2 * entries, 0) {
    void* p = entries_.data();
    // The record holds the raw address of the vector's buffer, so entries_ must not be resized
    // after this.
    std::memcpy(bytes_.data() + setting::kPointer, &p, sizeof p);
}

void OutSetting::fillEntries(uint8_t byte) {
    std::memset(entries_.data(), byte, entries_.size() * sizeof(uint32_t));
}

std::vector<Write> OutSetting::writes(size_t n) const {
    // Reads through the record's pointer, not entries_, so a library that repointed the record is
    // followed.
    View v(pointer());
    std::vector<Write> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back({v.u16(8 * i), v.u16(8 * i + 2), v.u32(8 * i + 4)});
    }
    return out;
}

std::vector<Write> settingWrites(const void* settingRecord) {
    View s(settingRecord);
    View entries(s.ptr(setting::kPointer));
    std::vector<Write> out;
    const uint16_t n = s.u16(setting::kSize);
    for (size_t i = 0; i < n; ++i) {
        out.push_back({entries.u16(8 * i), entries.u16(8 * i + 2), entries.u32(8 * i + 4)});
    }
    return out;
}

}  // namespace camd
