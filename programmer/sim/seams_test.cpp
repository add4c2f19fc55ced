// The host side of the hw seams, as the programmer's code sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "programmer/hw/cpu.h"
#include "programmer/hw/mem.h"
#include "programmer/hw/reg.h"
#include "programmer/sim/chip.h"
#include "programmer/sim/memory_map.h"

namespace sim {
namespace {

class latch : public device {
  public:
    const char* name() const override { return "latch"; }
    uint32_t read32(uint32_t) override { return value; }
    void write32(uint32_t, uint32_t v) override { value = v; }
    void reset() override { value = 0x11; }
    uint32_t value = 0x11;
};

TEST(seams_test, only_memory_regions_count_as_memory) {
    chip c;
    c.add(0x1815000, 0x10, std::make_unique<latch>());
    c.bus().add_memory(0x86300000, 0x1000, "ram");
    EXPECT_TRUE(hw::is_memory(0x86300000, 0x1000));
    EXPECT_TRUE(hw::is_memory(0x86300ffc, 4));
    EXPECT_FALSE(hw::is_memory(0x86300ffc, 8));  // runs past the region
    EXPECT_FALSE(hw::is_memory(0x86300000, 0));
    EXPECT_FALSE(hw::is_memory(0x1815000, 4));   // a register
    EXPECT_FALSE(hw::is_memory(0xfffffffc, 8));  // wraps
}

TEST(seams_test, registers_reach_the_current_chip) {
    chip outer;
    auto& a = outer.add(0x1815000, 0x10, std::make_unique<latch>());
    hw::write32(0x1815008, 0xff);
    {
        chip inner;
        auto& b = inner.add(0x1815000, 0x10, std::make_unique<latch>());
        EXPECT_EQ(&chip::current(), &inner);
        hw::rmw32(0x1815008, 0x0f, 0x05);
        EXPECT_EQ(b.value, 0x15u);
    }
    EXPECT_EQ(&chip::current(), &outer);
    hw::rmw32(0x1815008, 0xf0, 0);
    EXPECT_EQ(a.value, 0x0fu);
    EXPECT_THROW(hw::read32(0x1816000), bus_fault);
}

TEST(seams_test, board_memory_regions_are_disjoint_and_reachable) {
    chip c;
    add_board_memory(c);
    std::set<uint32_t> bases;
    for (const memory_area& a : board_memory()) {
        SCOPED_TRACE(a.name);
        bases.insert(a.base);
        auto* first = static_cast<uint8_t*>(hw::fixed_region(a.base, a.size));
        first[a.size - 1] = 0x5a;
        EXPECT_EQ(hw::read32(a.base + a.size - 4) >> 24, 0x5au);
    }
    EXPECT_EQ(bases.size(), board_memory().size());
    // The places the image's memory map names.
    EXPECT_NE(hw::fixed_region(0x210000, 0x9000), nullptr);
    EXPECT_NE(hw::fixed_region(0x219000, 5952), nullptr);
    EXPECT_NE(hw::fixed_region(0x8006000, 0x78000), nullptr);
    EXPECT_NE(hw::fixed_region(0x805c000, 0x22000), nullptr);
    EXPECT_NE(hw::fixed_region(0x8600000, 0x4000), nullptr);
    EXPECT_NE(hw::fixed_region(0x86700350, 148), nullptr);
    EXPECT_NE(hw::fixed_region(0x86770000, 0x1000), nullptr);
    EXPECT_NE(hw::fixed_region(0x8f600400, 0xe0000), nullptr);
    EXPECT_NE(hw::fixed_region(0x8f6e0400, 0x80000), nullptr);
    EXPECT_THROW(hw::fixed_region(0x219000, 5953), bus_fault);
    EXPECT_THROW(hw::fixed_region(0x86700000, 0xe0001), bus_fault);
}

TEST(seams_test, cpu_model_records_what_the_programmer_set) {
    chip c;
    EXPECT_EQ(hw::cpu_read_cpsr(), cpu::reset_cpsr);
    EXPECT_NE(hw::cpu_read_cpsr() & hw::cpsr_a, 0u);
    hw::cpu_set_vbar(0x8006000);
    hw::cpu_write_dacr(0x55555555);
    hw::cpu_unmask_async_abort();
    hw::cpu_set_ttbr0(0x8060000);
    hw::cpu_set_ttbcr(0);
    hw::cpu_mmu_enable();
    hw::tlb_invalidate_all();
    hw::tlb_invalidate_all();
    hw::dcache_clean_range(0x8f600400, 0xe0000);
    hw::dcache_invalidate_range(0x86770000, 0x200);
    hw::dsb();
    EXPECT_EQ(c.cpu().vbar, 0x8006000u);
    EXPECT_EQ(c.cpu().dacr, 0x55555555u);
    EXPECT_EQ(hw::cpu_read_cpsr() & hw::cpsr_a, 0u);
    EXPECT_EQ(hw::cpu_read_cpsr() & 0x1f, 0x13u);  // still supervisor
    EXPECT_EQ(hw::cpu_read_ttbr0(), 0x8060000u);
    EXPECT_TRUE(hw::cpu_mmu_enabled());
    EXPECT_EQ(c.cpu().count.tlb_invalidate_all, 2u);
    EXPECT_EQ(c.cpu().count.dsb, 1u);
    ASSERT_EQ(c.cpu().ranges.size(), 2u);
    EXPECT_EQ(c.cpu().ranges[0].op, cache_op::clean);
    EXPECT_EQ(c.cpu().ranges[0].size, 0xe0000u);
    EXPECT_EQ(c.cpu().ranges[1].op, cache_op::invalidate);
    hw::cpu_mmu_disable();
    EXPECT_FALSE(hw::cpu_mmu_enabled());
}

TEST(seams_test, busy_wait_turns_move_virtual_time_only) {
    chip c;
    for (int i = 0; i < 300; ++i) {
        hw::cpu_relax();
    }
    EXPECT_EQ(c.clock().now_ns(), 300 * c.cpu().relax_step_ns);
    c.cpu().relax_step_ns = 1'000'000;
    hw::cpu_relax();
    EXPECT_EQ(c.clock().now_ns(), 300 * 1000 + 1'000'000u);
    EXPECT_EQ(c.cpu().count.relax, 301u);
}

TEST(seams_test, stops_end_the_run_with_a_typed_event) {
    chip c;
    c.cpu().regs.r[4] = 0x1234;
    try {
        hw::cpu_halt();
    } catch (const halt_event& e) {
        EXPECT_FALSE(e.registers_cleared);
    }
    EXPECT_EQ(c.cpu().regs.r[4], 0x1234u);
    try {
        hw::cpu_clear_and_hang();
    } catch (const halt_event& e) {
        EXPECT_TRUE(e.registers_cleared);
    }
    hw::cpu_regs dump;
    std::memset(&dump, 0xff, sizeof dump);
    hw::cpu_dump_registers(&dump);
    for (uint32_t r : dump.r) {
        EXPECT_EQ(r, 0u);
    }
}

TEST(seams_test, register_dumps_report_the_core_state) {
    chip c;
    c.cpu().modes.abt_sp = 0x805bfe0;
    c.cpu().modes.fiq_r8_r12[4] = 12;
    c.cpu().cpsr = 0x1d7;
    hw::cpu_mode_regs m{};
    hw::cpu_dump_all_modes(&m);
    EXPECT_EQ(m.abt_sp, 0x805bfe0u);
    EXPECT_EQ(m.fiq_r8_r12[4], 12u);
    EXPECT_EQ(m.cpsr, 0x1d7u);
    // The record's word order: cpsr is word 17, the abort stack pointer word 23.
    uint32_t words[37];
    std::memcpy(words, &m, sizeof words);
    EXPECT_EQ(words[17], 0x1d7u);
    EXPECT_EQ(words[23], 0x805bfe0u);
}

TEST(seams_test, chip_reset_restores_models_and_core_but_keeps_memory_and_time) {
    chip c;
    add_board_memory(c);
    auto& l = c.add(0x4ab000, 4, std::make_unique<latch>());
    hw::write32(0x4ab000, 0);
    hw::write32(0x8600010, 7);
    hw::cpu_set_vbar(0x8006000);
    c.cpu().relax_step_ns = 50;
    hw::cpu_relax();
    c.reset();
    EXPECT_EQ(l.value, 0x11u);
    EXPECT_EQ(c.cpu().vbar, 0u);
    EXPECT_EQ(c.cpu().relax_step_ns, 50u);
    EXPECT_EQ(hw::read32(0x8600010), 7u);
    EXPECT_EQ(c.clock().now_ns(), 50u);
}

TEST(seams_test, access_without_a_chip_aborts) {
    EXPECT_FALSE(chip::exists());
    EXPECT_DEATH(hw::read32(0x4a3000), "no emulated chip");
}

}  // namespace
}  // namespace sim
