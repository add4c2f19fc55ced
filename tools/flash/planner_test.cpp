#include "tools/flash/planner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/flash/testing/test_authority.h"
#include "tools/flash/testing/test_support.h"

namespace flash {
namespace {

std::string temp_file(size_t bytes, uint8_t seed) {
    char name[] = "/tmp/flash-plan-XXXXXX";
    int fd = ::mkstemp(name);
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    }
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
    return name;
}

Operation program_of(const std::string& file, uint64_t bytes, uint64_t start) {
    std::string error;
    auto op = testing::program_from_plan(file, start, {}, &error);
    EXPECT_TRUE(op) << error;
    EXPECT_EQ(op->sectors, (bytes + 511) / 512);
    return *op;
}

// The device's side of validation, followed packet by packet: where it expects a table, how
// long a packet it accepts, and which digest each packet must match.
struct DeviceModel {
    uint64_t payload, hpt = 256, slots = 256, index = 0, remaining = 0;
    bool authenticated = false;
    uint8_t table[256][32]{};
    size_t tables = 0;

    explicit DeviceModel(uint64_t start_payload) : payload(start_payload) {}

    void take(const SessionPlan& plan, const Packet& p, const std::vector<uint8_t>& bytes) {
        ASSERT_GT(p.size, 0u);
        ASSERT_EQ(bytes.size(), p.size);
        Digest d = sha256(bytes.data(), bytes.size());
        if (!authenticated) {
            ASSERT_EQ(p.kind, Packet::Kind::signed_table);
            ASSERT_LE(p.size, std::min<uint64_t>(kMaxSignedTable, payload));
            uint32_t base, code;
            std::memcpy(&base, bytes.data() + 20, 4);
            std::memcpy(&code, bytes.data() + 32, 4);
            ASSERT_EQ(code % 32, 0u);
            uint64_t n = code / 32;
            ASSERT_LE(n, slots);
            std::memcpy(table[slots - n], bytes.data() + base, code);
            index = slots - n;
            remaining = n;
            authenticated = true;
            ++tables;
            return;
        }
        ASSERT_GT(remaining, 0u) << "no more hashes";
        ASSERT_EQ(std::memcmp(d.data(), table[index], 32), 0) << "digest mismatch at " << index;
        --remaining;
        if (index == slots - 1) {
            ASSERT_EQ(p.kind, Packet::Kind::chained_table);
            ASSERT_LE(p.size, hpt * 32);
            ASSERT_LE(p.size, payload);
            std::memcpy(table[0], bytes.data(), p.size);
            index = 0;
            remaining = p.size / 32;
            slots = hpt;
            ++tables;
            return;
        }
        ASSERT_NE(p.kind, Packet::Kind::chained_table) << "table where data was expected";
        ++index;
        const Operation& op = plan.ops[p.op];
        if (p.kind == Packet::Kind::document) {
            ASSERT_LE(p.size, std::min<uint64_t>(payload, kMaxCommandDoc));
            if (op.kind == Operation::Kind::configure) {
                payload = op.payload;
                hpt = op.table_bytes / 32;
            }
        } else {
            uint64_t chunk = payload / op.sector_size * op.sector_size;
            uint64_t left = op.sectors * op.sector_size - p.offset;
            ASSERT_EQ(p.size, std::min(chunk, left));
        }
    }
};

struct Case {
    uint64_t payload, table_bytes;
    std::vector<uint64_t> files;
    size_t max_signed;
    size_t tables;  // 0: not checked
};

class PlannerTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlannerTest, EveryPacketIsWhereTheDeviceExpectsIt) {
    const Case& c = GetParam();
    Authority a = testing::load_test_authority(testing::test_authority());
    SessionOptions o;
    o.payload = c.payload;
    o.table_bytes = c.table_bytes;
    o.max_signed_digests = c.max_signed;
    std::vector<Operation> ops{configure_op(o)};
    uint64_t start = 0, bytes = 0;
    std::vector<std::string> files;
    for (uint64_t size : c.files) {
        files.push_back(temp_file(size, static_cast<uint8_t>(size)));
        ops.push_back(program_of(files.back(), size, start));
        start += (size + 511) / 512;
        bytes += (size + 511) / 512 * 512;
    }
    ops.push_back(nop_op());
    std::string error;
    auto plan = plan_session(ops, o, a, &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(plan->data_bytes, bytes);
    if (c.tables) {
        EXPECT_EQ(plan->tables, c.tables);
    }
    DeviceModel model(kDefaultPayload);
    ChunkSource source;
    std::vector<uint8_t> buf;
    for (const Packet& p : plan->packets) {
        if (p.kind == Packet::Kind::data) {
            ASSERT_TRUE(source.read(plan->ops[p.op], p.offset, p.size, buf, &error));
        } else {
            buf = p.bytes;
        }
        model.take(*plan, p, buf);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    EXPECT_EQ(model.tables, plan->tables);
    for (const auto& f : files) {
        ::unlink(f.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlannerTest,
    ::testing::Values(
        // Everything fits the signed table.
        Case{16384, 0, {1 << 20}, 256, 1},
        // The signed table covers configure and the command; one chained table the data.
        Case{16384, 0, {1 << 20}, 3, 2},
        // Two-slot tables: each covers one packet (64 chunks and the nop) and chains on.
        Case{16384, 64, {64 * 16384}, 3, 66},
        // A smaller payload after configure, odd file sizes, tables of 32 slots.
        Case{4096, 1024, {300001, 77, 513, 4096 * 40 + 1}, 256, 0},
        // A payload that is not a multiple of the sector or of a digest.
        Case{1000, 992, {20000, 1}, 2, 0},
        // The signed table with a single slot: a chained table comes first.
        Case{16384, 8192, {100000}, 1, 2}),
    [](const ::testing::TestParamInfo<Case>& info) {
        const Case& c = info.param;
        return "payload" + std::to_string(c.payload) + "_table" + std::to_string(c.table_bytes) +
               "_signed" + std::to_string(c.max_signed) + "_files" + std::to_string(c.files.size());
    });

TEST(Planner, RefusesSettingsTheDeviceWouldReject) {
    Authority a = testing::load_test_authority(testing::test_authority());
    std::string file = temp_file(4096, 1);
    struct {
        uint64_t payload, table_bytes;
        const char* why;
    } cases[] = {{0, 64, "payload"},    {16385, 64, "payload"}, {16384, 32, "fewer than 2"},
                 {16384, 8224, "8192"}, {1024, 2048, "fit"},    {256, 64, "sector"}};
    for (const auto& c : cases) {
        SessionOptions o;
        o.payload = c.payload;
        o.table_bytes = c.table_bytes;
        std::vector<Operation> ops{configure_op(o), program_of(file, 4096, 0)};
        std::string error;
        EXPECT_FALSE(plan_session(ops, o, a, &error)) << c.why;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    SessionOptions o;
    EXPECT_FALSE(plan_session({nop_op()}, o, a, &error));
    // A signed table cannot be longer than the payload in force when the session starts.
    o.start_payload = 1024;
    EXPECT_FALSE(plan_session({configure_op(o)}, o, a, &error));
    ::unlink(file.c_str());
}

TEST(Planner, PlanFileBecomesProgramsThenVerificationThenDiskPatches) {
    std::string file = temp_file(1000, 9);
    auto slash = file.rfind('/');
    Plan plan;
    auto el = [](const char* tag, std::vector<std::pair<std::string, std::string>> attrs) {
        PlanElement e;
        e.tag = tag;
        e.attrs = std::move(attrs);
        return e;
    };
    plan.elements = {
        el("patch", {{"filename", "disk"},
                     {"start_sector", "1"},
                     {"value", "CRC32(1,92)"},
                     {"byte_offset", "16"},
                     {"size_in_bytes", "4"}}),
        el("patch", {{"filename", "gpt_main0.bin"}, {"start_sector", "1"}}),
        el("program", {{"filename", ""}, {"start_sector", "5"}}),
        el("program", {{"filename", file.substr(slash + 1)},
                       {"start_sector", "NUM_DISK_SECTORS-33."},
                       {"num_partition_sectors", "4"}}),
    };
    PlanOptions po;
    po.base_dir = file.substr(0, slash);
    po.verify = true;
    std::string error;
    auto ops = operations_from_plan(plan, po, &error);
    ASSERT_TRUE(ops) << error;
    ASSERT_EQ(ops->size(), 3u);
    EXPECT_EQ((*ops)[0].kind, Operation::Kind::program);
    EXPECT_EQ((*ops)[0].sectors, 4u);  // the plan's count wins; the rest is zero padding
    EXPECT_EQ((*ops)[0].file_bytes, 1000u);
    EXPECT_NE((*ops)[0].doc.find("start_sector=\"NUM_DISK_SECTORS-33.\""), std::string::npos);
    EXPECT_EQ((*ops)[1].kind, Operation::Kind::digest);
    EXPECT_EQ((*ops)[2].kind, Operation::Kind::patch);
    EXPECT_NE((*ops)[2].doc.find("value=\"CRC32(1,92)\""), std::string::npos);

    plan.elements[3].attrs[2].second = "NUM_DISK_SECTORS-1";
    EXPECT_FALSE(operations_from_plan(plan, po, &error));
    plan.elements[3].attrs = {{"filename", "missing.bin"}, {"start_sector", "0"}};
    EXPECT_FALSE(operations_from_plan(plan, po, &error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos);
    ::unlink(file.c_str());
}

// Every finding of a plan check, one element after a valid one, each naming its line.
TEST(Planner, PlanCheckNamesEachProblemAtItsLine) {
    char tmpl[] = "/tmp/flash-check-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    testing::pattern_file(dir, "img.bin", 2048, 1);  // 4 sectors
    auto program = [](std::string attrs) {
        return "<program filename=\"img.bin\" " + attrs + "/>";
    };
    auto patch = [](std::string attrs) {
        return "<patch filename=\"DISK\" start_sector=\"1\" " + attrs + "/>";
    };
    struct Case {
        std::string element;
        bool error;  // else a warning; empty `want` means no finding at all
        std::string want;
    } cases[] = {
        {program("start_sector=\"0\" num_partition_sectors=\"3\""), true, "more than its range"},
        {program("start_sector=\"100\" num_partition_sectors=\"4\""), false, ""},
        {program("start_sector=\"100\" num_partition_sectors=\"6\""), false, "less than its range"},
        {program("start_sector=\"2\""), false, "overlap the range of line 2"},
        {program("start_sector=\"4\""), false, ""},  // right after the first
        {program("start_sector=\"2\" physical_partition_number=\"1\""), false, ""},
        {program("start_sector=\"NUM_DISK_SECTORS-4.\""), false, ""},  // not a plain number
        {"<program filename=\"none.bin\" start_sector=\"9\"/>", true, "none.bin not found"},
        {patch("byte_offset=\"16\" size_in_bytes=\"4\" value=\"CRC32(1,92)\""), false, ""},
        {patch("byte_offset=\"16\" size_in_bytes=\"4\" value=\"NUM_DISK_SECTORS-1.\""), false, ""},
        {patch("byte_offset=\"16\" size_in_bytes=\"9\" value=\"0\""), true, "at most 8"},
        {patch("byte_offset=\"509\" size_in_bytes=\"4\" value=\"0\""), true, "does not fit"},
        {patch("size_in_bytes=\"4\" value=\"0\""), true, "byte_offset"},
        {patch("byte_offset=\"16\" size_in_bytes=\"4\""), true, "without a value"},
        {patch("byte_offset=\"16\" size_in_bytes=\"4\" value=\"CRC32(1,92\""), true,
         "CRC32(start,length)"},
        {patch("byte_offset=\"16\" size_in_bytes=\"4\" value=\"CRC32(1,20000)\""), true,
         "spans more"},
        {patch("byte_offset=\"16\" size_in_bytes=\"4\" value=\"abc\""), true, "neither a number"},
        {"<patch filename=\"DISK\" start_sector=\"x1\" byte_offset=\"0\" size_in_bytes=\"1\" "
         "value=\"0\"/>",
         true, "not a sector expression"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        std::string error;
        // The first element is always sound; the case's element is on line 3.
        auto plan = parse_plan(
            "<data>\n" + program("start_sector=\"0\"") + "\n" + c.element + "\n</data>\n", &error);
        ASSERT_TRUE(plan) << error;
        PlanOptions po;
        po.base_dir = dir;
        std::vector<PlanFinding> findings;
        auto ops = operations_from_plan(*plan, po, &error, &findings);
        if (c.want.empty()) {
            EXPECT_TRUE(ops) << error;
            EXPECT_TRUE(findings.empty()) << findings.front().text;
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].line, 3);
        EXPECT_EQ(findings[0].error, c.error);
        EXPECT_NE(findings[0].text.find(c.want), std::string::npos) << findings[0].text;
        EXPECT_EQ(ops.has_value(), !c.error);
        if (c.error) {
            EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace flash
