#include "programmer/sim/bus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

constexpr uint64_t end_of(uint32_t base, uint32_t size) {
    return uint64_t{base} + size;
}

bool overlaps(uint32_t a, uint32_t a_size, uint32_t b, uint32_t b_size) {
    return a < end_of(b, b_size) && b < end_of(a, a_size);
}

bool contains(uint32_t base, uint32_t size, uint32_t inner, uint32_t inner_size) {
    return inner >= base && end_of(inner, inner_size) <= end_of(base, size);
}

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

}  // namespace

void bus::claim(uint32_t base, uint32_t size, const std::string& who) {
    if (size == 0 || end_of(base, size) > (uint64_t{1} << 32)) {
        throw std::invalid_argument(who + ": bad range at " + hex(base));
    }
    for (const mapping& m : devices_) {
        if (overlaps(base, size, m.base, m.size)) {
            throw std::invalid_argument(who + " at " + hex(base) + " overlaps " + m.model->name() +
                                        " at " + hex(m.base));
        }
    }
    for (const region& r : memories_) {
        if (overlaps(base, size, r.base, r.size)) {
            throw std::invalid_argument(who + " at " + hex(base) + " overlaps memory " + r.name +
                                        " at " + hex(r.base));
        }
    }
}

void bus::attach(uint32_t base, uint32_t size, device* model) {
    if (model == nullptr) {
        throw std::invalid_argument("null model at " + hex(base));
    }
    claim(base, size, model->name());
    devices_.push_back({base, size, model});
}

uint8_t* bus::add_memory(uint32_t base, uint32_t size, const std::string& name) {
    claim(base, size, name);
    auto bytes = std::make_unique<uint8_t[]>(size);  // value-initialised: zero-filled
    uint8_t* raw = bytes.get();
    memories_.push_back({base, size, name, std::move(bytes)});
    return raw;
}

bus::region* bus::region_at(uint32_t base, uint32_t size) {
    for (region& r : memories_) {
        if (contains(r.base, r.size, base, size)) {
            return &r;
        }
    }
    return nullptr;
}

const bus::region* bus::region_at(uint32_t base, uint32_t size) const {
    return const_cast<bus*>(this)->region_at(base, size);
}

device* bus::device_at(uint32_t addr) const {
    for (const mapping& m : devices_) {
        if (contains(m.base, m.size, addr, 1)) {
            return m.model;
        }
    }
    return nullptr;
}

void bus::check_faults(uint32_t base, uint32_t size, access_kind kind) const {
    for (const fault& f : faults_) {
        if ((static_cast<uint8_t>(f.kind) & static_cast<uint8_t>(kind)) != 0 &&
            overlaps(base, size, f.base, f.size)) {
            throw bus_fault(base, kind == access_kind::write, "injected fault: " + f.why);
        }
    }
}

void bus::run_watches(access& a) {
    // Watchers may add or remove injections; index access keeps this safe against reallocation.
    for (size_t i = 0; i < watches_.size(); ++i) {
        if (contains(watches_[i].base, watches_[i].size, a.address, 4)) {
            auto fn = watches_[i].fn;
            fn(a);
        }
    }
}

uint32_t bus::read32(uint32_t addr) {
    if (addr % 4 != 0) {
        throw bus_fault(addr, false, "unaligned 32-bit access");
    }
    check_faults(addr, 4, access_kind::read);
    access a{addr, false, 0};
    if (region* r = region_at(addr, 4)) {
        std::memcpy(&a.value, r->bytes.get() + (addr - r->base), 4);
    } else {
        bool found = false;
        for (const mapping& m : devices_) {
            if (contains(m.base, m.size, addr, 4)) {
                a.value = m.model->read32(addr - m.base);
                found = true;
                break;
            }
        }
        if (!found) {
            throw bus_fault(addr, false, "no block claims this address");
        }
    }
    run_watches(a);
    return a.value;
}

void bus::write32(uint32_t addr, uint32_t value) {
    if (addr % 4 != 0) {
        throw bus_fault(addr, true, "unaligned 32-bit access");
    }
    check_faults(addr, 4, access_kind::write);
    access a{addr, true, value};
    // Refuse an unclaimed address before any watcher records the write as done.
    region* r = region_at(addr, 4);
    device* model = nullptr;
    uint32_t offset = 0;
    if (r == nullptr) {
        for (const mapping& m : devices_) {
            if (contains(m.base, m.size, addr, 4)) {
                model = m.model;
                offset = addr - m.base;
                break;
            }
        }
        if (model == nullptr) {
            throw bus_fault(addr, true, "no block claims this address");
        }
    }
    run_watches(a);
    if (r != nullptr) {
        std::memcpy(r->bytes.get() + (addr - r->base), &a.value, 4);
    } else {
        model->write32(offset, a.value);
    }
}

void* bus::memory(uint32_t base, uint32_t size) {
    if (size == 0 || end_of(base, size) > (uint64_t{1} << 32)) {
        throw bus_fault(base, false, "bad memory range");
    }
    check_faults(base, size, access_kind::both);
    region* r = region_at(base, size);
    if (r == nullptr) {
        throw bus_fault(base, false,
                        "no memory region covers " + std::to_string(size) + " bytes here");
    }
    return r->bytes.get() + (base - r->base);
}

bool bus::is_memory(uint32_t base, uint32_t size) const {
    return size != 0 && region_at(base, size) != nullptr;
}

int bus::add_fault(uint32_t base, uint32_t size, access_kind kind, const std::string& why) {
    faults_.push_back({next_id_, base, size, kind, why});
    return next_id_++;
}

int bus::add_watch(uint32_t base, uint32_t size, std::function<void(access&)> fn) {
    watches_.push_back({next_id_, base, size, std::move(fn)});
    return next_id_++;
}

void bus::remove(int id) {
    std::erase_if(faults_, [id](const fault& f) { return f.id == id; });
    std::erase_if(watches_, [id](const watch& w) { return w.id == id; });
}

void bus::clear_injections() {
    faults_.clear();
    watches_.clear();
}

void bus::reset_devices() {
    for (const mapping& m : devices_) {
        m.model->reset();
    }
}

}  // namespace sim
