#include "programmer/sim/bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace sim {
namespace {

// Remembers what it was asked, so a test sees the offsets the bus hands over.
class recorder : public device {
  public:
    explicit recorder(const char* n) : name_(n) {}
    const char* name() const override { return name_; }
    uint32_t read32(uint32_t offset) override {
        reads.push_back(offset);
        return 0xa0000000u | offset;
    }
    void write32(uint32_t offset, uint32_t value) override { writes[offset] = value; }
    void reset() override { ++resets; }

    std::vector<uint32_t> reads;
    std::map<uint32_t, uint32_t> writes;
    int resets = 0;

  private:
    const char* name_;
};

class bus_test : public ::testing::Test {
  protected:
    bus b;
    recorder timer{"timer"};
    recorder uart{"uart"};
    void SetUp() override {
        b.attach(0x4a3000, 0x1000, &timer);
        b.attach(0x78af000, 0x200, &uart);
    }
};

TEST_F(bus_test, dispatches_by_range_with_offsets) {
    EXPECT_EQ(b.read32(0x4a3000), 0xa0000000u);
    EXPECT_EQ(b.read32(0x4a3ffc), 0xa0000ffcu);
    b.write32(0x78af1fc, 7);
    EXPECT_EQ(timer.reads, (std::vector<uint32_t>{0, 0xffc}));
    EXPECT_EQ(uart.writes, (std::map<uint32_t, uint32_t>{{0x1fc, 7}}));
    EXPECT_TRUE(timer.writes.empty());
    EXPECT_EQ(b.device_at(0x78af100), &uart);
    EXPECT_EQ(b.device_at(0x78af200), nullptr);
}

TEST_F(bus_test, unclaimed_and_unaligned_addresses_fault) {
    struct {
        uint32_t addr;
        bool write;
    } cases[] = {
        {0x4a2ffc, false},   {0x4a4000, true},  {0x78af200, false}, {0, true},
        {0xfffffffc, false}, {0x4a3002, false}, {0x4a3001, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        try {
            if (c.write) {
                b.write32(c.addr, 1);
            } else {
                b.read32(c.addr);
            }
            ADD_FAILURE() << "no fault";
        } catch (const bus_fault& f) {
            EXPECT_EQ(f.address, c.addr);
            EXPECT_EQ(f.write, c.write);
        }
    }
    EXPECT_TRUE(timer.writes.empty());
    EXPECT_TRUE(uart.writes.empty());
}

TEST_F(bus_test, refuses_overlapping_empty_and_wrapping_ranges) {
    recorder other{"other"};
    EXPECT_THROW(b.attach(0x4a3ffc, 8, &other), std::invalid_argument);  // tail of timer
    EXPECT_THROW(b.attach(0x4a2000, 0x2000, &other), std::invalid_argument);
    EXPECT_THROW(b.attach(0x4a3800, 4, &other), std::invalid_argument);        // inside
    EXPECT_THROW(b.attach(0x4a0000, 0x10000, &other), std::invalid_argument);  // around
    EXPECT_THROW(b.attach(0x100, 0, &other), std::invalid_argument);
    EXPECT_THROW(b.attach(0xfffff000, 0x2000, &other), std::invalid_argument);
    EXPECT_THROW(b.attach(0x100, 4, nullptr), std::invalid_argument);
    EXPECT_THROW(b.add_memory(0x78af000, 0x1000, "ram"), std::invalid_argument);
    b.add_memory(0x200000, 0x1000, "ram");
    EXPECT_THROW(b.attach(0x200ffc, 4, &other), std::invalid_argument);
    EXPECT_THROW(b.add_memory(0x1ff000, 0x1004, "ram2"), std::invalid_argument);
    // Neighbours that only touch are fine, up to the very top of the address space.
    b.attach(0x4a4000, 0x1000, &other);
    b.add_memory(0x201000, 0x1000, "ram2");
    b.add_memory(0xfffff000, 0x1000, "top");
    EXPECT_EQ(b.read32(0x4a4000), 0xa0000000u);
    EXPECT_EQ(b.read32(0xfffffffc), 0u);
}

TEST_F(bus_test, memory_is_shared_between_pointer_and_bus_access) {
    uint8_t* raw = b.add_memory(0x8600000, 0x4000, "imem");
    EXPECT_EQ(b.read32(0x8600944), 0u);  // zero-filled
    b.write32(0x8600944, 0x53444247);
    uint32_t seen = 0;
    std::memcpy(&seen, raw + 0x944, 4);
    EXPECT_EQ(seen, 0x53444247u);
    auto* p = static_cast<uint32_t*>(b.memory(0x8600010, 8));
    p[1] = 0x1234;
    EXPECT_EQ(b.read32(0x8600014), 0x1234u);
    EXPECT_TRUE(b.is_memory(0x8600000, 0x4000));
    EXPECT_FALSE(b.is_memory(0x8600000, 0x4001));
    EXPECT_FALSE(b.is_memory(0x8600000, 0));
    EXPECT_FALSE(b.is_memory(0x4a3000, 4));  // a device is not memory
}

TEST_F(bus_test, host_pointer_must_lie_inside_one_region) {
    b.add_memory(0x210000, 0x9000, "buffers");
    b.add_memory(0x219000, 5952, "scratch");
    EXPECT_NE(b.memory(0x219000, 5952), nullptr);
    EXPECT_NE(b.memory(0x210000, 0x9000), nullptr);
    EXPECT_THROW(b.memory(0x219000, 5953), bus_fault);
    EXPECT_THROW(b.memory(0x218ff0, 0x20), bus_fault);  // spans two regions
    EXPECT_THROW(b.memory(0x20fffc, 8), bus_fault);
    EXPECT_THROW(b.memory(0x210000, 0), bus_fault);
    EXPECT_THROW(b.memory(0xfffffff0, 0x20), bus_fault);
    EXPECT_THROW(b.memory(0x4a3000, 4), bus_fault);  // registers have no host pointer
}

TEST_F(bus_test, injected_faults_refuse_only_their_kind_and_range) {
    b.add_memory(0x86700000, 0x1000, "nc");
    const int f = b.add_fault(0x4a3008, 4, access_kind::read, "counter stuck");
    EXPECT_NO_THROW(b.read32(0x4a3004));
    EXPECT_NO_THROW(b.write32(0x4a3008, 1));
    try {
        b.read32(0x4a3008);
        ADD_FAILURE() << "no fault";
    } catch (const bus_fault& e) {
        EXPECT_EQ(e.address, 0x4a3008u);
        EXPECT_NE(std::string(e.what()).find("counter stuck"), std::string::npos);
    }
    const int g = b.add_fault(0x86700100, 0x10, access_kind::write, "ecc");
    EXPECT_NO_THROW(b.read32(0x86700100));
    EXPECT_THROW(b.write32(0x8670010c, 1), bus_fault);
    EXPECT_THROW(b.memory(0x86700000, 0x104), bus_fault);  // pointer into a faulted range
    EXPECT_NE(b.memory(0x86700000, 0x100), nullptr);
    b.remove(f);
    EXPECT_NO_THROW(b.read32(0x4a3008));
    b.remove(g);
    EXPECT_NO_THROW(b.write32(0x8670010c, 1));
    b.add_fault(0x78af000, 0x200, access_kind::both, "off");
    EXPECT_THROW(b.read32(0x78af000), bus_fault);
    b.clear_injections();
    EXPECT_NO_THROW(b.read32(0x78af000));
}

TEST_F(bus_test, watches_see_and_may_change_accesses) {
    std::vector<access> seen;
    b.add_watch(0x78af000, 0x200, [&](access& a) {
        seen.push_back(a);
        if (!a.write && a.address == 0x78af010) {
            a.value = 0x5a;  // a read answered by the test
        }
        if (a.write && a.address == 0x78af020) {
            a.value |= 0x100;  // a write that lands changed
        }
    });
    EXPECT_EQ(b.read32(0x78af010), 0x5au);
    b.write32(0x78af020, 1);
    b.read32(0x4a3000);  // outside the watch
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].write);
    EXPECT_EQ(seen[0].value, 0xa0000010u);  // the model's answer, before the change
    EXPECT_TRUE(seen[1].write);
    EXPECT_EQ(uart.writes[0x20], 0x101u);
}

TEST_F(bus_test, a_throwing_watch_stops_the_write) {
    const int w = b.add_watch(0x4a3000, 0x1000, [](access& a) {
        if (a.write) {
            throw bus_fault(a.address, true, "refused");
        }
    });
    EXPECT_THROW(b.write32(0x4a3004, 9), bus_fault);
    EXPECT_TRUE(timer.writes.empty());
    b.remove(w);
    b.write32(0x4a3004, 9);
    EXPECT_EQ(timer.writes[4], 9u);
}

TEST_F(bus_test, a_write_to_nowhere_is_not_seen_as_done) {
    int calls = 0;
    b.add_watch(0, 0xffffffff, [&](access&) { ++calls; });
    EXPECT_THROW(b.write32(0x100000, 1), bus_fault);
    EXPECT_EQ(calls, 0);
}

TEST_F(bus_test, reset_reaches_every_model) {
    b.reset_devices();
    b.reset_devices();
    EXPECT_EQ(timer.resets, 2);
    EXPECT_EQ(uart.resets, 2);
}

}  // namespace
}  // namespace sim
