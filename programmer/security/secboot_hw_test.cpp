#include <gtest/gtest.h>

#include "programmer/security/fuse_regs.h"
#include "programmer/security/secboot.h"
#include "programmer/security/testing/sec_chip.h"

namespace {

using sectest::sec_chip;

class secboot_hw_test : public ::testing::Test {
  protected:
    void row(uint32_t code, uint32_t v) { chip.fuses->set_row(fuse_regs::row(code), v); }
    void fuse(uint32_t addr, uint32_t v) { chip.fuses->set_row(addr, v); }
    sec_chip chip;
};

TEST_F(secboot_hw_test, auth_enabled_with_the_fallback_for_codes_2_and_3) {
    uint32_t on = 7;
    EXPECT_EQ(secboot_hw_is_auth_enabled(1, &on), 0u);
    EXPECT_EQ(on, 0u);
    fuse(fuse_regs::auth_fallback, fuse_regs::auth_fallback_bit);
    for (uint32_t code : {1u, 2u, 3u, 4u}) {
        ASSERT_EQ(secboot_hw_is_auth_enabled(code, &on), 0u);
        EXPECT_EQ(on, code == 2 || code == 3 ? 1u : 0u) << code;
    }
    row(4, fuse_regs::row_auth_enabled);
    ASSERT_EQ(secboot_hw_is_auth_enabled(4, &on), 0u);
    EXPECT_EQ(on, 1u);
    EXPECT_EQ(secboot_hw_is_auth_enabled(0, &on), E_SECBOOT_INVALID_PARAM);
    EXPECT_EQ(secboot_hw_is_auth_enabled(1, nullptr), E_SECBOOT_INVALID_PARAM);
}

TEST_F(secboot_hw_test, root_hash_from_fuses_or_the_builtin_table) {
    uint8_t h[32];
    // No entry is built in unless set.
    row(1, 0);
    EXPECT_EQ(secboot_hw_get_root_hash(1, h), E_SECBOOT_BAD_KEY);
    secboot_builtin_data b{};
    b.root_hash_count = 2;
    b.root_hashes[1][0] = 0x42;
    secboot_set_builtin_data(&b);
    row(1, 1);
    ASSERT_EQ(secboot_hw_get_root_hash(1, h), 0u);
    EXPECT_EQ(h[0], 0x42);
    row(1, 2);
    EXPECT_EQ(secboot_hw_get_root_hash(1, h), E_SECBOOT_BAD_KEY);
    row(1, 12);
    EXPECT_EQ(secboot_hw_get_root_hash(1, h), E_SECBOOT_BAD_KEY);
    // Held in the fuses: 7 bytes of each of four rows, then 4.
    row(1, fuse_regs::row_root_in_fuses);
    fuse(fuse_regs::root_hash_row(0), 0x03020100);
    fuse(fuse_regs::root_hash_row(0) + 4, 0xFF060504);  // the eighth byte is not used
    fuse(fuse_regs::root_hash_tail, 0x1f1e1d1c);
    ASSERT_EQ(secboot_hw_get_root_hash(1, h), 0u);
    EXPECT_EQ(h[0], 0x00);
    EXPECT_EQ(h[6], 0x06);
    EXPECT_EQ(h[7], 0x00);  // row 1 is unblown
    EXPECT_EQ(h[28], 0x1c);
    EXPECT_EQ(h[31], 0x1f);
}

TEST_F(secboot_hw_test, hardware_identity_rules) {
    fuse(fuse_regs::hw_id, 0xF009A0E1);  // bits above 27 are not the identifier
    fuse(fuse_regs::oem_id, 0x51);
    fuse(fuse_regs::serial, 0x1234ABCD);
    secboot_builtin_data b{};
    b.root_hash_count = 1;
    b.root_hashes[0][0] = 0x99;
    secboot_set_builtin_data(&b);
    struct {
        uint32_t row;
        uint32_t low;
    } cases[] = {
        {0, 0x00010000},
        {fuse_regs::row_oem_id_in_fuses, 0x51},  // built-in entry 0 is the root: OEM word
        {fuse_regs::row_oem_id_in_fuses | fuse_regs::row_serial_binding, 0x51},
        {fuse_regs::row_oem_id_in_fuses | fuse_regs::row_root_in_fuses |
             fuse_regs::row_serial_binding,
         0x1234ABCD},
        {fuse_regs::row_oem_id_in_fuses | fuse_regs::row_root_in_fuses, 0x51},
    };
    for (auto& c : cases) {
        row(1, c.row);
        uint64_t id = 0;
        ASSERT_EQ(secboot_hw_get_hw_id(1, &id), 0u);
        EXPECT_EQ(id, 0x0009A0E100000000u | c.low) << std::hex << c.row;
    }
}

TEST_F(secboot_hw_test, root_selection_byte) {
    struct {
        uint32_t row;
        uint32_t count_field;
        uint32_t select;
        uint32_t want;
        secboot_root_selection sel;
    } cases[] = {
        {fuse_regs::row_root_in_fuses, 2, 0xE1, 0, {1, 1, 3}},
        {fuse_regs::row_root_in_fuses, 2, 0xF0, 0, {0, 0, 0}},
        {fuse_regs::row_root_in_fuses, 2, 0x00, 0, {0, 0, 0}},
        {fuse_regs::row_root_in_fuses, 2, 0xD1, E_SECBOOT_BAD_KEY, {0, 0, 0}},
        {fuse_regs::row_root_in_fuses, 2, 0xC3, E_SECBOOT_BAD_KEY, {0, 0, 0}},
        {fuse_regs::row_root_in_fuses, 0, 0xE1, 0, {0, 0, 0}},
        {0, 2, 0xE1, 0, {0, 0, 0}},
    };
    for (auto& c : cases) {
        secboot_hw_reset();
        row(1, c.row);
        fuse(fuse_regs::root_count, c.count_field << fuse_regs::root_count_shift);
        fuse(fuse_regs::root_select, c.select << fuse_regs::root_select_shift);
        secboot_root_selection sel{9, 9, 9};
        EXPECT_EQ(secboot_hw_get_root_selection(1, &sel), c.want) << std::hex << c.select;
        if (c.want == 0) {
            EXPECT_EQ(sel.index, c.sel.index);
            EXPECT_EQ(sel.enabled, c.sel.enabled);
            EXPECT_EQ(sel.count, c.sel.count);
        }
    }
    // The selection byte is read once per boot.
    secboot_hw_reset();
    row(1, fuse_regs::row_root_in_fuses);
    fuse(fuse_regs::root_count, 2u << fuse_regs::root_count_shift);
    fuse(fuse_regs::root_select, 0xE1u << fuse_regs::root_select_shift);
    secboot_root_selection sel;
    ASSERT_EQ(secboot_hw_get_root_selection(1, &sel), 0u);
    fuse(fuse_regs::root_select, 0xD2u << fuse_regs::root_select_shift);
    ASSERT_EQ(secboot_hw_get_root_selection(1, &sel), 0u);
    EXPECT_EQ(sel.index, 1u);
}

TEST_F(secboot_hw_test, serial_queries) {
    row(1, fuse_regs::row_serial_binding);
    fuse(fuse_regs::serial, 77);
    uint32_t v = 0;
    ASSERT_EQ(secboot_hw_get_serial_binding(1, &v), 0u);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(secboot_hw_get_serial(1, &v), 0u);
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(secboot_hw_get_serial(1, nullptr), E_SECBOOT_INVALID_PARAM);
}

}  // namespace
