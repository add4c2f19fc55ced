#include "programmer/security/boot_auth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "programmer/security/testing/sec_chip.h"

namespace {

using sectest::authority;
using sectest::log_lines;
using sectest::logged;
using sectest::read_file;
using sectest::sec_chip;

void put_word(std::vector<uint8_t>& b, size_t i, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        b[4 * i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

class boot_auth_test : public ::testing::Test {
  protected:
    uint32_t run(const std::vector<uint8_t>& packet, uint64_t len) {
        code = nullptr;
        code_len = 0;
        return boot_auth_hash_segment(packet.data(), 0, static_cast<uint32_t>(len),
                                      static_cast<uint32_t>(len >> 32), &code, &code_len);
    }
    uint32_t run(const std::vector<uint8_t>& packet) { return run(packet, packet.size()); }

    sec_chip chip;
    const uint8_t* code = nullptr;
    uint64_t code_len = 0;
};

TEST_F(boot_auth_test, signed_tables_of_both_header_forms_pass) {
    chip.profile("auth_on");
    for (const char* name : {"table80", "table40"}) {
        auto t = read_file(authority(std::string(name) + ".bin"));
        log_lines().clear();
        ASSERT_EQ(run(t), 1u) << name;
        const size_t header = name == std::string("table80") ? 80 : 40;
        EXPECT_EQ(code, t.data() + header);
        EXPECT_EQ(code_len, 96u);
        const std::vector<std::string> want = {
            "Calling AuthenticateImage",
            "Calling pbl_secboot_ftbl_ptr->secboot_authenticate with image_info.signature_len = "
            "0x100",
            "Calling pbl_secboot_ftbl_ptr->secboot_authenticate with image_info.sw_type = 0x3",
            "Calling pbl_secboot_ftbl_ptr->secboot_authenticate with image_info.sw_version = 0x0",
            "Back from AuthenticateImage, retval=0x1",
        };
        EXPECT_EQ(log_lines(), want);
    }
}

TEST_F(boot_auth_test, a_bad_signature_gives_false_and_no_table) {
    chip.profile("auth_on");
    auto t = read_file(authority("table80.bin"));
    t[80] ^= 1;
    EXPECT_EQ(run(t), 0u);
    EXPECT_EQ(code, nullptr);
    EXPECT_TRUE(
        logged("AuthenticateImage() Returning FALSE, secboot_authenticate() returned 0xC "
               "(not E_SECBOOT_SUCCESS=0x0)"));
    EXPECT_TRUE(logged("Back from AuthenticateImage, retval=0x0"));
}

TEST_F(boot_auth_test, short_packet_or_missing_out_pointer) {
    std::vector<uint8_t> p(79, 0);
    EXPECT_EQ(run(p), 0u);
    EXPECT_TRUE(
        logged("ERROR: length < sizeof(eighty_byte_header_type) || hash_position_address == NULL"));
    std::vector<uint8_t> q(80, 0);
    EXPECT_EQ(boot_auth_hash_segment(q.data(), 0, 80, 0, nullptr, &code_len), 0u);
}

// With authentication off only the code is read: its place is taken from the header form.
TEST_F(boot_auth_test, authentication_off_takes_the_code_from_either_header_form) {
    chip.profile("auth_off");
    std::vector<uint8_t> p(256, 0xEE);
    std::fill(p.begin(), p.begin() + 80, 0);
    put_word(p, 1, 0x73d71034);
    put_word(p, 5, 96);  // code base
    put_word(p, 8, 64);  // code size
    ASSERT_EQ(run(p), 1u);
    EXPECT_EQ(code, p.data() + 96);
    EXPECT_EQ(code_len, 64u);
    EXPECT_TRUE(logged("AuthenticateImage() Authentication is NOT enabled, returning TRUE"));

    put_word(p, 1, 3);
    put_word(p, 2, 128);  // the short form's code base
    put_word(p, 5, 32);   // and code size
    ASSERT_EQ(run(p), 1u);
    EXPECT_EQ(code, p.data() + 128);
    EXPECT_EQ(code_len, 32u);
}

TEST_F(boot_auth_test, header_fields_outside_the_packet_are_refused_before_use) {
    struct {
        const char* what;
        uint32_t base, size, sig, sig_size, chain, chain_size;
        bool auth_on;
    } cases[] = {
        {"code past the end", 80, 192, 0, 0, 0, 0, false},
        {"code size not a multiple of 32", 80, 33, 0, 0, 0, 0, false},
        {"code size above 8192", 80, 8224, 0, 0, 0, 0, false},
        {"code base wraps 32 bits", 0xFFFFFFF0, 32, 0, 0, 0, 0, false},
        {"signature past the end", 80, 32, 32, 256, 0, 0, true},
        {"signature offset wraps", 80, 32, 0xFFFFFFE0, 64, 0, 0, true},
        {"chain past the end", 80, 32, 32, 16, 48, 200, true},
        {"chain size wraps", 80, 32, 32, 16, 48, 0xFFFFFFF0, true},
    };
    for (auto& c : cases) {
        chip.profile(c.auth_on ? "auth_on" : "auth_off");
        std::vector<uint8_t> p(208, 0);
        put_word(p, 1, 0x73d71034);
        put_word(p, 5, c.base);
        put_word(p, 8, c.size);
        put_word(p, 9, c.sig);
        put_word(p, 10, c.sig_size);
        put_word(p, 11, c.chain);
        put_word(p, 12, c.chain_size);
        EXPECT_EQ(run(p), 0u) << c.what;
        EXPECT_EQ(code, nullptr) << c.what;
    }
    // Authentication off: signature and chain fields are not read, so they may hold anything.
    chip.profile("auth_off");
    std::vector<uint8_t> p(208, 0);
    put_word(p, 1, 0x73d71034);
    put_word(p, 5, 80);
    put_word(p, 8, 128);
    put_word(p, 9, 0xFFFFFFFF);
    put_word(p, 12, 0xFFFFFFFF);
    EXPECT_EQ(run(p), 1u);
}

TEST_F(boot_auth_test, truncation_at_every_byte_is_refused) {
    chip.profile("auth_on");
    auto t = read_file(authority("table80.bin"));
    for (size_t n = 0; n < t.size(); ++n) {
        ASSERT_EQ(run(t, n), 0u) << n;
    }
    EXPECT_EQ(run(t), 1u);
}

TEST_F(boot_auth_test, missing_tables_give_false) {
    chip.profile("auth_off");
    auto t = read_file(authority("table80.bin"));
    pbl_secboot_ftbl_ptr = nullptr;
    EXPECT_EQ(run(t), 0u);
    EXPECT_TRUE(
        logged("AuthenticateImage() Returning FALSE, pbl_secboot_hw_ftbl_ptr == NULL || "
               "pbl_secboot_ftbl_ptr == NULL."));
    boot_secboot_ftbl_init();
    EXPECT_EQ(run(t), 1u);
}

class record_test : public ::testing::Test {
  protected:
    void SetUp() override {
        table.assign(256, 0);
        ctx = {table.data(), 256, table.data() + 4};
        for (int i = 0; i < 48; ++i) {
            image.auth_record[i] = static_cast<uint8_t>(i + 1);
        }
    }
    void TearDown() override { boot_auth_set_smem(nullptr); }
    uint32_t count() const {
        uint32_t c;
        std::memcpy(&c, ctx.auth_table, 4);
        return c;
    }

    sec_chip chip;
    std::vector<uint8_t> table;
    boot_auth_ctx ctx;
    boot_image_desc image{};
};

TEST_F(record_test, nothing_is_recorded_without_authentication) {
    chip.profile("auth_off");
    boot_auth_record_image(&ctx, &image);
    EXPECT_EQ(ctx.write_pos, table.data() + 4);
    EXPECT_EQ(count(), 0u);
}

TEST_F(record_test, records_append_until_the_table_is_full) {
    chip.profile("auth_on");
    for (int i = 0; i < 5; ++i) {
        boot_auth_record_image(&ctx, &image);
    }
    EXPECT_EQ(count(), 5u);
    EXPECT_EQ(table[4], 1);
    EXPECT_EQ(table[4 + 48 * 4 + 47], 48);
    try {
        boot_auth_record_image(&ctx, &image);
        FAIL() << "a full table must be fatal";
    } catch (const sectest::raised& r) {
        EXPECT_EQ(r.file, "boot_authenticator");
        EXPECT_EQ(r.code, 0x01000024u);
    }
    ctx.write_pos = nullptr;
    try {
        boot_auth_record_image(&ctx, &image);
        FAIL() << "a missing write position must be fatal";
    } catch (const sectest::raised& r) {
        EXPECT_EQ(r.code, 0x01000001u);
    }
}

uint8_t smem_item[1024];
void* smem_alloc(uint32_t id, uint32_t size) {
    return id == boot_auth_smem_item && size == sizeof smem_item ? smem_item : nullptr;
}
void* smem_broken(uint32_t, uint32_t) {
    return nullptr;
}

TEST_F(record_test, the_table_moves_into_shared_memory_once) {
    chip.profile("auth_on");
    boot_auth_record_image(&ctx, &image);
    boot_auth_record_image(&ctx, &image);
    std::memset(smem_item, 0, sizeof smem_item);
    boot_auth_set_smem(smem_alloc);
    boot_auth_record_image(&ctx, &image);
    EXPECT_EQ(ctx.auth_table, smem_item);
    EXPECT_EQ(ctx.write_pos, smem_item + 4 + 3 * 48);
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(smem_item[4], 1);
    for (int i = 0; i < 18; ++i) {
        boot_auth_record_image(&ctx, &image);
    }
    EXPECT_EQ(count(), 21u);  // (1024 - 4) / 48 records fit
    EXPECT_THROW(boot_auth_record_image(&ctx, &image), sectest::raised);
    boot_auth_set_smem(smem_broken);
    EXPECT_THROW(boot_auth_record_image(&ctx, &image), sectest::raised);
}

TEST_F(record_test, rollback_check_answers_once_the_fuses_answer) {
    chip.profile("auth_on");
    EXPECT_EQ(boot_rollback_version_check(), 0u);
}

}  // namespace
