// The emulated chip's register bus: dispatches 32-bit accesses by address range to block models,
// and maps fixed memory regions to host buffers. Anything unclaimed is a bus_fault.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "programmer/sim/events.h"

namespace sim {

// A block model: sees offsets from the base it is attached at.
class device {
  public:
    virtual ~device() = default;
    virtual const char* name() const = 0;
    virtual uint32_t read32(uint32_t offset) = 0;
    virtual void write32(uint32_t offset, uint32_t value) = 0;
    // Called when the chip is reset (power-on state again); memory-like blocks may keep content.
    virtual void reset() {}
};

// One access as the watchers see it. A watcher may change `value` (the value a read returns or
// the value a write stores) or throw a bus_fault to refuse the access.
struct access {
    uint32_t address;
    bool write;
    uint32_t value;
};

enum class access_kind : uint8_t { read = 1, write = 2, both = 3 };

// One thread drives the bus at a time: models and watchers are not locked.
class bus {
  public:
    // Ranges are [base, base + size); an empty, wrapping or overlapping range is refused with
    // std::invalid_argument, since two claimants of one address mean a wrong constant.
    void attach(uint32_t base, uint32_t size, device* model);
    // A plain memory region (zero-filled), reachable through fixed_region and read32/write32.
    uint8_t* add_memory(uint32_t base, uint32_t size, const std::string& name);

    uint32_t read32(uint32_t addr);
    void write32(uint32_t addr, uint32_t value);
    // Host pointer to [base, base + size) inside one memory region, or a bus_fault.
    void* memory(uint32_t base, uint32_t size);
    bool is_memory(uint32_t base, uint32_t size) const;
    // The model that claims `addr`, or null.
    device* device_at(uint32_t addr) const;

    // Fault injection: every access of `kind` inside [base, base + size) is refused with a
    // bus_fault carrying `why`, until the returned id is removed. Taking a host pointer into a
    // faulted range is refused as well.
    int add_fault(uint32_t base, uint32_t size, access_kind kind, const std::string& why);
    // Watchers see every read32/write32 inside their range (not what code does through a host
    // pointer from memory()): reads after the model answered, writes before the model sees them.
    // They run in the order they were added.
    int add_watch(uint32_t base, uint32_t size, std::function<void(access&)> fn);
    void remove(int id);  // a fault or a watch
    void clear_injections();

    // Every attached model's reset().
    void reset_devices();

  private:
    struct mapping {
        uint32_t base;
        uint32_t size;
        device* model;
    };
    struct region {
        uint32_t base;
        uint32_t size;
        std::string name;
        std::unique_ptr<uint8_t[]> bytes;
    };
    struct fault {
        int id;
        uint32_t base;
        uint32_t size;
        access_kind kind;
        std::string why;
    };
    struct watch {
        int id;
        uint32_t base;
        uint32_t size;
        std::function<void(access&)> fn;
    };

    void claim(uint32_t base, uint32_t size, const std::string& who);
    void check_faults(uint32_t base, uint32_t size, access_kind kind) const;
    void run_watches(access& a);
    region* region_at(uint32_t base, uint32_t size);
    const region* region_at(uint32_t base, uint32_t size) const;

    std::vector<mapping> devices_;
    std::vector<region> memories_;
    std::vector<fault> faults_;
    std::vector<watch> watches_;
    int next_id_ = 1;
};

}  // namespace sim
