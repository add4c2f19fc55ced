#include "tools/flash/runner.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/flash/gpt.h"
#include "tools/flash/testing/fake_device.h"
#include "tools/flash/testing/test_authority.h"
#include "tools/flash/testing/test_support.h"

namespace flash {
namespace {

using testing::FakeDevice;
using testing::FakeDeviceConfig;

using testing::bitwise_crc32;
using testing::le;
using testing::slurp;

class RunnerTest : public ::testing::Test {
  protected:
    static constexpr uint64_t kDisk = 4096;

    void SetUp() override {
        char tmpl[] = "/tmp/flash-run-XXXXXX";
        dir = ::mkdtemp(tmpl);
        const auto& t = testing::test_authority();
        authority = testing::load_test_authority(t);
        config.disk_sectors = kDisk;
        config.root_hash = t.root_hash;
        config.hw_id = t.hw_id;
        options.payload = 4096;
        options.table_bytes = 1024;
        run.timeout_ms = 5000;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void start() {
        link = Link();
        device.reset();
        device = std::make_unique<FakeDevice>(config);
        link = Link(device->host_fd());
    }

    std::string image(const std::string& name, size_t bytes, uint8_t seed) {
        return testing::pattern_file(dir, name, bytes, seed);
    }

    Operation program(const std::string& file, uint64_t start) {
        std::string error;
        auto op = testing::program_from_plan(file, start, {}, &error);
        EXPECT_TRUE(op) << error;
        return *op;
    }

    SessionResult session(std::vector<Operation> ops) {
        ops.insert(ops.begin(), configure_op(options));
        std::string error;
        auto plan = plan_session(std::move(ops), options, authority, &error);
        EXPECT_TRUE(plan) << error;
        if (!plan) {
            return {};
        }
        last_plan = *plan;
        Reporter r;
        r.note = [this](const std::string& s) { notes.push_back(s); };
        return run_session(link, *plan, run, r);
    }

    // The device's logs from the first one equal to `first` on.
    std::vector<std::string> logs_from(const std::string& first) {
        auto logs = device->logs();
        auto it = std::find(logs.begin(), logs.end(), first);
        return std::vector<std::string>(it, logs.end());
    }

    std::string dir;
    Authority authority;
    FakeDeviceConfig config;
    SessionOptions options;
    RunOptions run;
    std::unique_ptr<FakeDevice> device;
    Link link;
    SessionPlan last_plan;
    std::vector<std::string> notes;
};

TEST_F(RunnerTest, GptDiskLandsByteForByteAndItsCrcsArePatchedOnTheDevice) {
    GptDiskSpec layout_def;
    layout_def.partitions = {{"alpha", 70001, 0}, {"beta", 513, 8}, {"gamma", 1, 0}};
    std::string error;
    auto disk = build_gpt_disk(layout_def, dir + "/disk", &error);
    ASSERT_TRUE(disk) << error;
    auto plan = load_plan(dir + "/disk/plan.xml", &error);
    ASSERT_TRUE(plan) << error;
    PlanOptions po;
    po.base_dir = dir + "/disk";
    po.verify = true;
    auto ops = operations_from_plan(*plan, po, &error);
    ASSERT_TRUE(ops) << error;
    ops->push_back(read_op(0, "0", 34, 512, dir + "/primary.bin"));
    ops->push_back(power_op("reset"));
    options.max_signed_digests = 8;
    start();
    SessionResult r = session(*ops);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GE(last_plan.tables, 3u);  // the signed one and chained tables of 32 slots
    EXPECT_EQ(r.status_words, std::vector<std::string>{"reset"});

    auto card = device->disk();
    for (const GptPartition& p : disk->partitions) {
        auto img = slurp(dir + "/disk/" + p.file);
        ASSERT_EQ(std::memcmp(card.data() + p.first_lba * 512, img.data(), img.size()), 0)
            << p.name;
        // The rest of the last sector is zero padding.
        size_t pad = (512 - img.size() % 512) % 512;
        EXPECT_TRUE(
            std::all_of(card.begin() + static_cast<long>(p.first_lba * 512 + img.size()),
                        card.begin() + static_cast<long>(p.first_lba * 512 + img.size() + pad),
                        [](uint8_t b) { return b == 0; }));
    }
    // Both headers, checked with a CRC-32 of the test's own.
    const uint8_t* ph = card.data() + 512;
    const uint8_t* bh = card.data() + (kDisk - 1) * 512;
    EXPECT_EQ(std::memcmp(bh, "EFI PART", 8), 0);
    for (const uint8_t* h : {ph, bh}) {
        std::vector<uint8_t> copy(h, h + 92);
        std::memset(copy.data() + 16, 0, 4);
        EXPECT_EQ(le(h + 16, 4), bitwise_crc32(copy.data(), 92));
        uint64_t entries = le(h + 72, 8);
        EXPECT_EQ(le(h + 88, 4), bitwise_crc32(card.data() + entries * 512, 128 * 128));
    }
    EXPECT_EQ(le(ph + 32, 8), kDisk - 1);
    EXPECT_EQ(le(bh + 24, 8), kDisk - 1);
    EXPECT_EQ(le(bh + 72, 8), kDisk - 33);
    EXPECT_EQ(le(ph + 48, 8), kDisk - 34);
    EXPECT_EQ(le(card.data() + 446 + 12, 4), kDisk - 1);
    // The read-back file is the primary table as patched on the device.
    EXPECT_EQ(slurp(dir + "/primary.bin"),
              std::vector<uint8_t>(card.begin(), card.begin() + 34 * 512));

    // After the reset the device takes a new signed table at once.
    notes.clear();
    SessionResult again = session({nop_op()});
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(notes.empty());
}

TEST_F(RunnerTest, AckEveryNumPacketsGivesIntermediateResponses) {
    struct {
        uint64_t every;
        size_t chunks, expected;
    } cases[] = {{2, 5, 2}, {1, 3, 3}, {4, 3, 0}};
    for (const auto& c : cases) {
        options.ack_every = c.every;
        start();
        std::string file = image("ack.bin", c.chunks * 4096 - 100, 3);
        SessionResult r = session({program(file, 10)});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.ops[1].intermediate_responses, c.expected) << c.every;
        EXPECT_EQ(r.ops[1].intermediate_naks, 0u);
    }
}

TEST_F(RunnerTest, WriteFailureGivesFinalNakWhileTheRestIsStillReceived) {
    config.fail_write_at_chunk = 2;
    options.ack_every = 1;
    start();
    std::string file = image("w.bin", 5 * 4096, 4);
    SessionResult r = session({program(file, 0), nop_op()});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.validation_refused);
    ASSERT_TRUE(r.ops[1].response);
    EXPECT_FALSE(r.ops[1].response->ack());
    EXPECT_EQ(*r.ops[1].response->find("rawmode"), "false");
    EXPECT_EQ(r.ops[1].intermediate_responses, 5u);
    EXPECT_EQ(r.ops[1].intermediate_naks, 3u);  // the status stays NAK after the failure
    EXPECT_TRUE(r.ops[2].ok);                   // the session goes on in step
    EXPECT_EQ(device->packets(), r.packets_sent);
    auto card = device->disk();
    auto img = slurp(file);
    EXPECT_EQ(std::memcmp(card.data(), img.data(), 2 * 4096), 0);
    EXPECT_TRUE(std::all_of(card.begin() + 2 * 4096, card.begin() + 5 * 4096,
                            [](uint8_t b) { return b == 0; }));
}

TEST_F(RunnerTest, VerificationCatchesACardThatCorruptsWhatItStores) {
    config.corrupt_storage = true;
    start();
    std::string file = image("c.bin", 10000, 5);
    Operation verify = digest_op(0, "7", (10000 + 511) / 512, 512, std::nullopt);
    verify.file = file;
    verify.file_bytes = 10000;
    Operation crc = crc16_op(0, "7", (10000 + 511) / 512, 512);
    crc.file = file;
    crc.file_bytes = 10000;
    SessionResult r = session({program(file, 7), verify, crc, nop_op()});
    ASSERT_EQ(r.ops.size(), 5u);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.ops[1].ok);
    EXPECT_FALSE(r.ops[2].ok);
    EXPECT_NE(r.ops[2].error.find("other data"), std::string::npos);
    EXPECT_FALSE(r.ops[3].ok);
    EXPECT_NE(r.ops[3].error.find("CRC"), std::string::npos);
    EXPECT_TRUE(r.ops[4].ok);

    config.corrupt_storage = false;
    start();
    SessionResult good = session({program(file, 7), verify, crc});
    EXPECT_TRUE(good.ok) << good.error;
    ASSERT_TRUE(good.ops[3].device_crc16);
}

TEST_F(RunnerTest, ReadBackThatDiffersFromTheImageFails) {
    config.corrupt_storage = true;
    start();
    std::string file = image("r.bin", 4096 * 3, 6);
    Operation back = read_op(0, "0", 24, 512, dir + "/back.bin");
    back.expect_digest = sha256(slurp(file).data(), 4096 * 3);
    SessionResult r = session({program(file, 0), back});
    EXPECT_FALSE(r.ops[2].ok);
    EXPECT_EQ(slurp(dir + "/back.bin").size(), 4096u * 3);
}

TEST_F(RunnerTest, RefusedPacketsEndTheSessionWithTheDevicesLogsAndTheNextSessionWorks) {
    // The last chunk is short, so one byte more still fits the read the device makes.
    std::string file = image("t.bin", 10 * 4096 - 512, 7);
    struct Case {
        const char* name;
        size_t refused_chunk;
        std::function<void(const SessionPlan&, size_t, std::vector<uint8_t>&)> change;
        std::vector<std::string> first_logs;
    };
    auto nth_data = [](const SessionPlan& plan, size_t index, size_t n) {
        size_t seen = 0;
        for (size_t i = 0; i < plan.packets.size(); ++i) {
            if (plan.packets[i].kind == Packet::Kind::data && seen++ == n) {
                return i == index;
            }
        }
        return false;
    };
    std::vector<Case> cases = {
        {"tampered chunk",
         3,
         [&](const SessionPlan& p, size_t i, std::vector<uint8_t>& b) {
             if (nth_data(p, i, 3)) {
                 b[100] ^= 0x40;
             }
         },
         {"ERROR: Hash value mismatch. Rejecting this packet."}},
        // The program command has room in the transfer the device asks for; a full data chunk
        // would overflow it.
        {"one byte longer",
         0,
         [&](const SessionPlan& p, size_t i, std::vector<uint8_t>& b) {
             if (p.packets[i].kind == Packet::Kind::document &&
                 p.ops[p.packets[i].op].kind == Operation::Kind::program) {
                 b.push_back(' ');
             }
         },
         {"ERROR: Hash value mismatch. Rejecting this packet."}},
        {"unsigned first packet",
         0,
         [](const SessionPlan&, size_t i, std::vector<uint8_t>& b) {
             if (i == 0) {
                 std::fill(b.begin() + 80 + 32 * 10, b.begin() + 80 + 32 * 10 + 256, 0);
             }
         },
         {"Validation is enabled.", "ERROR: Failed to authenticate Digital Signature",
          "Resetting validation state", "Reset validation state. Expecting Digital signature"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        auto ops = std::vector<Operation>{program(file, 0)};
        ops.insert(ops.begin(), configure_op(options));
        std::string error;
        auto plan = plan_session(ops, options, authority, &error);
        ASSERT_TRUE(plan) << error;
        RunOptions ro = run;
        ro.retry_signed_table = false;
        ro.filter = [&](size_t i, std::vector<uint8_t>& b) { c.change(*plan, i, b); };
        SessionResult r = run_session(link, *plan, ro, {});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.validation_refused);
        auto logs = logs_from(c.first_logs.front());
        ASSERT_GE(logs.size(), c.first_logs.size());
        EXPECT_EQ(std::vector<std::string>(logs.begin(),
                                           logs.begin() + static_cast<long>(c.first_logs.size())),
                  c.first_logs);
        if (c.first_logs.front().rfind("ERROR: Hash", 0) == 0) {
            ASSERT_GE(logs.size(), 6u);
            EXPECT_EQ(logs[1].rfind("Expected:      ", 0), 0u);
            EXPECT_EQ(logs[1].size(), 15u + 64);
            EXPECT_EQ(logs[2].rfind("Found instead: ", 0), 0u);
            EXPECT_EQ(logs[3].rfind("(P", 0), 0u);
            EXPECT_EQ(logs[4], "Resetting validation state.");
            EXPECT_EQ(logs[5], "Reset validation state. Expecting Digital signature");
        }
        // Nothing of the refused chunk or after it was written.
        auto card = device->disk();
        EXPECT_TRUE(std::all_of(card.begin() + static_cast<long>(c.refused_chunk * 4096),
                                card.begin() + 10 * 4096, [](uint8_t b) { return b == 0; }));
        // The stale packets were drained: the next session needs no second try.
        notes.clear();
        run.retry_signed_table = false;
        SessionResult next = session({program(file, 0)});
        run.retry_signed_table = true;
        EXPECT_TRUE(next.ok) << next.error;
        EXPECT_TRUE(notes.empty());
        auto img = slurp(file);
        card = device->disk();
        EXPECT_EQ(std::memcmp(card.data(), img.data(), img.size()), 0);
    }
}

TEST_F(RunnerTest, WrongRootInTheFusesRefusesTheSignedTable) {
    config.root_hash[0] ^= 1;
    start();
    SessionResult r = session({nop_op()});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.validation_refused);
    EXPECT_EQ(r.packets_sent, 1u);
    auto logs = device->logs();
    EXPECT_NE(
        std::find(logs.begin(), logs.end(), "ERROR: Failed to authenticate Digital Signature"),
        logs.end());
}

TEST_F(RunnerTest, SessionAfterAnUnfinishedOneSendsItsTableAgain) {
    start();
    std::string file = image("s.bin", 3 * 4096, 8);
    ASSERT_TRUE(session({program(file, 0)}).ok);
    // The device is still inside the first session's tables.
    // It expects a chained table of 1024 bytes and drops the longer signed one.
    SessionResult r = session({nop_op()});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(notes.size(), 1u);
    auto logs = device->logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Validation is enabled."), 2);
    EXPECT_EQ(logs.back(), "logbuf@0x08600000 vorl@0x08601000");
}

TEST_F(RunnerTest, PacketBeyondAShortLastTableFindsNoMoreHashes) {
    options.table_bytes = 128;       // 4 slots
    options.max_signed_digests = 3;  // so the stream needs chained tables
    start();
    std::string file = image("u.bin", 8 * 4096, 9);
    SessionResult r = session({program(file, 0)});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(last_plan.packets.back().kind, Packet::Kind::data);
    std::string error;
    uint8_t extra[512] = {};
    ASSERT_TRUE(link.send_data(extra, sizeof extra, &error));
    LinkMessage m;
    std::vector<std::string> seen;
    while (link.receive(m, 2000)) {
        auto e = parse_device_element(
            std::string_view(reinterpret_cast<const char*>(m.payload.data()), m.payload.size()));
        if (e && e->kind == DeviceElement::Kind::log) {
            seen.push_back(e->value);
            if (e->value == "Reset validation state. Expecting Digital signature") {
                break;
            }
        }
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "No more hashes to validate against");
}

}  // namespace
}  // namespace flash
