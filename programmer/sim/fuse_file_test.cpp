#include "programmer/sim/fuse_file.h"

#include <gtest/gtest.h>

#include "programmer/security/fuse_regs.h"

namespace {

TEST(fuse_file, keys_set_rows_and_builtin_values) {
    sim::fuses f;
    secboot_builtin_data b;
    std::string error;
    const std::string text =
        "# a profile\n"
        "auth_enabled=1\n"
        "root_hash=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n"
        "hw_id=0x9A0E1\n"
        "oem_id=81\n"
        "serial=0x1234ABCD\n"
        "serial_binding=1\n"
        "root_count=3\n"
        "root_select=1\n"
        "builtin_root_hash.2=" +
        std::string(64, 'a') +
        "\n"
        "known_ca_root_set_hash=" +
        std::string(64, 'b') +
        "\n"
        "known_ca_cert_hash=" +
        std::string(40, 'c') +
        "\n"
        "fuse.0xa6038=0x20\n";
    ASSERT_TRUE(sim::parse_fuse_text(text, f, &b, &error)) << error;
    EXPECT_EQ(f.row(fuse_regs::row(1)), fuse_regs::row_auth_enabled | fuse_regs::row_root_in_fuses |
                                            fuse_regs::row_oem_id_in_fuses |
                                            fuse_regs::row_serial_binding);
    EXPECT_EQ(f.row(fuse_regs::root_hash_row(0)), 0x03020100u);
    EXPECT_EQ(f.row(fuse_regs::root_hash_row(0) + 4), 0x00060504u);
    EXPECT_EQ(f.row(fuse_regs::root_hash_row(1)), 0x0a090807u);
    EXPECT_EQ(f.row(fuse_regs::root_hash_tail), 0x1f1e1d1cu);
    EXPECT_EQ(f.row(fuse_regs::hw_id), 0x9A0E1u);
    EXPECT_EQ(f.row(fuse_regs::oem_id), 81u);
    EXPECT_EQ(f.row(fuse_regs::serial), 0x1234ABCDu);
    EXPECT_EQ(f.row(fuse_regs::root_count), 2u << 18);
    EXPECT_EQ(f.row(fuse_regs::root_select), 0xE1u << 24);
    EXPECT_EQ(f.row(0xa6038), 0x20u);
    EXPECT_EQ(b.root_hash_count, 3u);
    EXPECT_EQ(b.root_hashes[2][0], 0xaa);
    EXPECT_EQ(b.root_hashes[0][0], 0x00);
    EXPECT_EQ(b.known_ca_set, 1);
    EXPECT_EQ(b.known_ca_cert_hash[19], 0xcc);
}

TEST(fuse_file, bad_lines_name_their_line_and_apply_nothing) {
    const char* cases[] = {
        "auth_enabled=2\n",
        "# ok\nroot_hash=abc\n",
        "serial=-1\n",
        "hw_id=0x10000000\n",
        "nonsense\n",
        "colour=blue\n",
        "builtin_root_hash.12="
        "00000000000000000000000000000000000000000000000000000000000000"
        "00\n",
        "fuse.0x1000=1\n",
        "known_ca_cert_hash=0000000000000000000000000000000000000000\n",
    };
    for (const char* c : cases) {
        sim::fuses f;
        secboot_builtin_data b{};
        std::string error;
        EXPECT_FALSE(sim::parse_fuse_text(std::string("serial=5\n") + c, f, &b, &error)) << c;
        EXPECT_EQ(f.row(fuse_regs::serial), 0u) << c;
        EXPECT_NE(error.find("fuse file"), std::string::npos) << error;
    }
}

TEST(fuse_file, missing_file_is_an_error) {
    sim::fuses f;
    std::string error;
    EXPECT_FALSE(sim::load_fuse_file("/nonexistent/fuses.txt", f, &error));
    EXPECT_NE(error.find("/nonexistent/fuses.txt"), std::string::npos);
}

}  // namespace
