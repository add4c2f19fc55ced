// The emulated chip's register bus: dispatches 32-bit accesses by address range to block models,
// and maps fixed memory regions to host buffers. Anything unclaimed is a bus_fault.
#pragma once

#include <cstdint>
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

class bus {
public:
    void attach(uint32_t base, uint32_t size, device* model);
    // A plain memory region (zero-filled), reachable through fixed_region and read32/write32.
    uint8_t* add_memory(uint32_t base, uint32_t size, const std::string& name);

    uint32_t read32(uint32_t addr);
    void write32(uint32_t addr, uint32_t value);
    // Host pointer to [base, base + size) inside one memory region, or a bus_fault.
    void* memory(uint32_t base, uint32_t size);
    bool is_memory(uint32_t base, uint32_t size) const;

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
    std::vector<mapping> devices_;
    std::vector<region> memories_;
};

}  // namespace sim
