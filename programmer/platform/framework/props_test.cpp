#include "programmer/platform/framework/props.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "programmer/platform/framework/device_ids.h"
#include "programmer/platform/spmi/spmi_regs.h"
#include "programmer/platform/testing/prop_blob_test_builder.h"

namespace {

using platform_test::make_blob;
using prop_blob::string;
using prop_blob::u32;
using prop_blob::u32_key;

class Props : public ::testing::Test {
  protected:
    void TearDown() override {
        drv_props_use(nullptr, 0);
        drv_props_use_structs(nullptr, 0);
    }
    void use(const std::vector<uint8_t>& blob) {
        blob_ = blob;
        drv_props_use(blob_.data(), static_cast<uint32_t>(blob_.size()));
    }
    drv_prop_dir dir(uint32_t id) {
        drv_prop_dir d{};
        EXPECT_EQ(drv_props_by_id(id, &d), 0) << std::hex << id;
        return d;
    }
    int32_t get(uint32_t id, const char* name, drv_prop_value_rec* v, uint32_t key = 0) {
        const drv_prop_dir d = dir(id);
        return drv_prop_value(&d, name, key, v);
    }
    std::vector<uint8_t> blob_;
};

TEST_F(Props, EveryRecordTypeDecodes) {
    static const uint8_t one[] = {0xa1};
    static const uint8_t two[] = {0xb1, 0xb2};
    static const uint8_t three[] = {0xc1, 0xc2, 0xc3};
    static const uint8_t arr[] = {9, 8, 7, 6, 5};
    static const uint32_t words[] = {0x11111111, 0x22222222, 0x33333333};
    const prop_rec_desc recs[] = {
        platform_test::inline_bytes("in1", one, 1),
        platform_test::inline_bytes("in2", two, 2),
        platform_test::inline_bytes("in3", three, 3),
        u32("base", 0x2000000),
        string("label", "spmi-bus"),
        platform_test::structure("cfg", 1),
        platform_test::word_array("words", words, 3),
        platform_test::byte_array("bytes", arr, 5),
        u32_key(1000, 0x55),
    };
    use(make_blob({{0x2000021, recs, 9}}));
    const int s0 = 0x1234;
    const int s1 = 0x5678;
    const void* const structs[] = {&s0, &s1};
    drv_props_use_structs(structs, 2);

    // Inline strings take 4, 4 and 8 bytes: the records after them still line up.
    const uint32_t list = dir(0x2000021).list_offset;
    EXPECT_EQ(blob_[list + 8], 1);
    EXPECT_EQ(blob_[list + 9], 0xa1);
    EXPECT_EQ(blob_[list + 12 + 8], 2);
    EXPECT_EQ(blob_[list + 24 + 8], 3);
    EXPECT_EQ(blob_[list + 24 + 16], PROP_TYPE_U32);

    struct want {
        const char* name;
        uint32_t kind;
        uint32_t length;
    };
    const want wants[] = {{"in1", 17, 2}, {"in2", 17, 3},   {"in3", 17, 4},  {"label", 16, 8},
                          {"cfg", 18, 4}, {"words", 18, 4}, {"bytes", 17, 6}};
    for (const want& w : wants) {
        drv_prop_value_rec v{};
        ASSERT_EQ(get(0x2000021, w.name, &v), 0) << w.name;
        EXPECT_EQ(v.kind, w.kind) << w.name;
        EXPECT_EQ(v.length, w.length) << w.name;
    }
    drv_prop_value_rec v{};
    ASSERT_EQ(get(0x2000021, "in3", &v), 0);
    EXPECT_EQ(memcmp(v.ptr, three, 3), 0);
    ASSERT_EQ(get(0x2000021, "base", &v), 0);
    EXPECT_EQ(v.kind, 2u);
    EXPECT_EQ(v.length, 4u);
    EXPECT_EQ(v.u32, 0x2000000u);
    ASSERT_EQ(get(0x2000021, "label", &v), 0);
    EXPECT_STREQ(static_cast<const char*>(v.ptr), "spmi-bus");
    ASSERT_EQ(get(0x2000021, "cfg", &v), 0);
    EXPECT_EQ(v.ptr, &s1);
    ASSERT_EQ(get(0x2000021, "words", &v), 0);
    EXPECT_EQ(static_cast<const uint32_t*>(v.ptr)[2], 0x33333333u);
    ASSERT_EQ(get(0x2000021, "bytes", &v), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(v.ptr)[4], 5);
    ASSERT_EQ(get(0x2000021, nullptr, &v, 1000), 0);
    EXPECT_EQ(v.u32, 0x55u);
}

TEST_F(Props, DevicesFallBackToTheSharedList) {
    const prop_rec_desc first[] = {u32("only_first", 1), u32("both", 10)};
    const prop_rec_desc other[] = {u32("both", 20)};
    const prop_rec_desc shared[] = {u32("common", 7), u32("both", 30)};
    // The first table entry is not the shared list: its records must not leak into others.
    use(make_blob({{0x2000021, first, 2}, {0x2000022, other, 1}, {0, shared, 2}}));
    drv_prop_value_rec v{};
    for (uint32_t id : {0x2000021u, 0x2000022u, 0u}) {
        ASSERT_EQ(get(id, "common", &v), 0) << id;
        EXPECT_EQ(v.u32, 7u);
    }
    ASSERT_EQ(get(0x2000022, "both", &v), 0);
    EXPECT_EQ(v.u32, 20u);  // the device's own list is walked first
    EXPECT_EQ(get(0x2000022, "only_first", &v), PROP_ERR_ABSENT);
    EXPECT_EQ(get(0, "missing", &v), PROP_ERR_ABSENT);

    // Without a shared list a miss ends at the device's own end mark.
    use(make_blob({{0x2000021, first, 2}, {0x2000022, other, 1}}));
    EXPECT_EQ(get(0x2000022, "only_first", &v), PROP_ERR_ABSENT);
}

TEST_F(Props, NamesAndKeysNeverMatchEachOther) {
    // The keyed record's key would read as a name offset; the named record's name offset is 0.
    const prop_rec_desc recs[] = {u32_key(2, 0xaa), u32("k", 0xbb), u32_key(7, 0xcc)};
    use(make_blob({{5, recs, 3}}));
    drv_prop_value_rec v{};
    ASSERT_EQ(get(5, "k", &v), 0);
    EXPECT_EQ(v.u32, 0xbbu);
    ASSERT_EQ(get(5, nullptr, &v, 7), 0);
    EXPECT_EQ(v.u32, 0xccu);
    EXPECT_EQ(get(5, nullptr, &v, 1), PROP_ERR_ABSENT);
    EXPECT_EQ(get(5, "kk", &v), PROP_ERR_ABSENT);
}

TEST_F(Props, AWithdrawnPropertyStopsTheWalk) {
    const prop_rec_desc recs[] = {platform_test::withdrawn(u32("gone", 1)), u32("gone", 2)};
    const prop_rec_desc shared[] = {u32("gone", 3)};
    use(make_blob({{5, recs, 2}, {0, shared, 1}}));
    drv_prop_value_rec v{};
    EXPECT_EQ(get(5, "gone", &v), PROP_ERR_WITHDRAWN);
}

TEST_F(Props, BadDirectoriesAndRecordsAreRefused) {
    const prop_rec_desc recs[] = {u32("a", 1), u32("b", 2)};
    use(make_blob({{5, recs, 2}}));
    drv_prop_dir d{reinterpret_cast<const uint8_t*>(1), 0};
    EXPECT_EQ(drv_props_by_id(6, &d), PROP_ERR);
    EXPECT_EQ(d.blob, nullptr);
    EXPECT_EQ(d.list_offset, 0u);
    drv_prop_value_rec v{};
    EXPECT_EQ(drv_prop_value(&d, "a", 0, &v), PROP_ERR);
    EXPECT_EQ(drv_prop_value(nullptr, "a", 0, &v), PROP_ERR);

    // An unknown type is an error where it is met, whether it matches or is to be skipped.
    const uint32_t list = dir(5).list_offset;
    blob_[list] = 3;
    EXPECT_EQ(get(5, "b", &v), PROP_ERR);
    EXPECT_EQ(get(5, "a", &v), PROP_ERR);
}

TEST_F(Props, EveryOffsetStaysInsideTheBlob) {
    const prop_rec_desc recs[] = {string("s", "text"), u32("n", 1)};
    const std::vector<uint8_t> good = make_blob({{5, recs, 2}});
    drv_prop_value_rec v{};
    auto patched = [&](uint32_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        memcpy(&b[at], &value, 4);
        return b;
    };
    const uint32_t list = good[28] | good[29] << 8;
    struct bad_case {
        const char* what;
        std::vector<uint8_t> blob;
        const char* name;
    };
    const bad_case cases[] = {
        {"list offset past the end", patched(28, 0xfffffff0), "n"},
        {"name section past the end", patched(4, 0xfffffffc), "n"},
        {"string offset wraps", patched(list + 8, 0xffffffff), "s"},
        {"string section past the end", patched(8, static_cast<uint32_t>(good.size())), "s"},
    };
    for (const bad_case& c : cases) {
        use(c.blob);
        drv_prop_dir d{};
        if (drv_props_by_id(5, &d) != 0) {
            continue;  // refusing the directory is as good
        }
        EXPECT_NE(drv_prop_value(&d, c.name, 0, &v), 0) << c.what;
    }
    // A device count that runs the table past the blob's end.
    use(patched(20, 0x40000000));
    drv_prop_dir d{};
    EXPECT_EQ(drv_props_by_id(6, &d), PROP_ERR);
    // A blob cut short: the string at the end loses its terminator.
    std::vector<uint8_t> cut(good.begin(), good.end() - 4);
    use(cut);
    EXPECT_NE(get(5, "s", &v), 0);
    // The size word may shrink what is read, never grow it.
    use(patched(0, 0x7fffffff));
    ASSERT_EQ(get(5, "n", &v), 0);
    EXPECT_EQ(v.u32, 1u);
}

TEST_F(Props, WordAndByteArraysStayInside) {
    static const uint32_t words[] = {1, 2};
    static const uint8_t bytes[] = {1, 2};
    const prop_rec_desc recs[] = {platform_test::word_array("w", words, 2),
                                  platform_test::byte_array("b", bytes, 2)};
    std::vector<uint8_t> b = make_blob({{5, recs, 2}});
    drv_prop_value_rec v{};
    use(b);
    ASSERT_EQ(get(5, "w", &v), 0);
    // A count so large that 4 x count wraps in 32 bits.
    const uint32_t words_at = b[16] | b[17] << 8;
    const uint32_t huge = 0x40000001;
    memcpy(&b[words_at], &huge, 4);
    const uint32_t bytes_at = b[12] | b[13] << 8;
    b[bytes_at] = 0xff;
    use(b);
    EXPECT_EQ(get(5, "w", &v), PROP_ERR);
    EXPECT_EQ(get(5, "b", &v), PROP_ERR);
    // A structure index past the table.
    const prop_rec_desc s[] = {platform_test::structure("s", 3)};
    use(make_blob({{5, s, 1}}));
    EXPECT_EQ(get(5, "s", &v), PROP_ERR);
}

TEST_F(Props, TheBuiltInBlobCarriesTheBoardsSettings) {
    drv_props_use(nullptr, 0);
    drv_prop_dir d{};
    ASSERT_EQ(drv_props_by_id(DEVICE_ID_SPMI, &d), 0);
    EXPECT_EQ(drv_prop_u32(&d, "pmic_arb_base_addr", 0), SPMI_ARB_BASE);
    EXPECT_EQ(drv_prop_u32(&d, "PMIC_ARB", 0), SPMI_CONFIG_ARB_V2);
    EXPECT_EQ(drv_prop_u32(&d, "no_such", 77), 77u);
    EXPECT_EQ(drv_props_by_id(DEVICE_ID_PMIC_COMMON, &d), 0);
    EXPECT_EQ(drv_props_by_id(DEVICE_ID_PMIC_TARGET, &d), 0);
    EXPECT_EQ(drv_props_by_id(DEVICE_ID_SHARED, &d), 0);
}

}  // namespace
