// The device process as hosts meet it on its link: hosts that go away, replace each other or stop
// reading; ranges, expressions and commands it must refuse before data moves; and signed tables
// from authorities it must not trust. The host side is the flashing tool's library.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/flash/device_process.h"
#include "tools/flash/device_xml.h"
#include "tools/flash/planner.h"
#include "tools/flash/runner.h"
#include "tools/flash/testing/device_test.h"
#include "tools/flash/testing/test_support.h"

namespace flash {
namespace {

namespace fs = std::filesystem;

using testing::kUserSectors;
constexpr size_t kSector = 512;

using testing::slurp;
using testing::text_of;

bool has(const std::vector<std::string>& logs, const std::string& text) {
    return std::find(logs.begin(), logs.end(), text) != logs.end();
}

// Everything the device says up to and including its next response (or until it falls silent).
struct Answer {
    std::vector<std::string> logs;
    std::optional<DeviceElement> response;
};

Answer answer(Link& link, int timeout_ms = 10000) {
    Answer a;
    LinkMessage m;
    while (link.receive(m, timeout_ms)) {
        if (m.type != 'D') {
            continue;
        }
        auto e = parse_device_element(
            std::string_view(reinterpret_cast<const char*>(m.payload.data()), m.payload.size()));
        if (!e) {
            continue;
        }
        if (e->kind == DeviceElement::Kind::log) {
            a.logs.push_back(e->value);
        } else {
            a.response = e;
            break;
        }
    }
    return a;
}

class DeviceLink : public testing::DeviceTest {
  protected:
    DeviceLink() { must_serve = true; }

    void SetUp() override {
        DeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        card();
        // These hosts plan for a device at its defaults.
        options = SessionOptions();
        // Every host here finds the device ready: a host that needs a second try has found
        // something of an earlier host left behind.
        run.timeout_ms = 10000;
        run.retry_signed_table = false;
    }

    // A new host: a connection of its own.
    void connect(Link& l) {
        std::string error;
        ASSERT_TRUE(l.connect(link_path, 5000, &error)) << error << "\n"
                                                        << text_of(dir + "/device.log");
    }

    SessionResult session(Link& l, std::vector<Operation> ops,
                          const SessionOptions& o = SessionOptions()) {
        auto plan = planned(std::move(ops), o);
        if (!plan) {
            return {};
        }
        return run_session(l, *plan, run, {});
    }

    // Sends the plan's first packets without reading anything back.
    static void send_packets(Link& l, const SessionPlan& plan, size_t count) {
        std::string error;
        for (size_t i = 0; i < count && i < plan.packets.size(); ++i) {
            ASSERT_TRUE(
                l.send_data(plan.packets[i].bytes.data(), plan.packets[i].bytes.size(), &error))
                << error;
        }
    }
};

// The whole user area read back: hundreds of transfers the device streams after the read's ACK.
Operation whole_disk_read() {
    return read_op(0, "0", kUserSectors, kSector, "");
}

// Reads what the device says until its first transfer of sector data has come.
bool first_data_chunk(Link& l) {
    LinkMessage m;
    while (l.receive(m, 10000)) {
        if (m.type == 'D' && m.payload.size() == 16384) {
            return true;
        }
    }
    return false;
}

TEST_F(DeviceLink, HostThatGoesAwayWhileTheDeviceSendsLeavesNothingBehind) {
    START_DEVICE();
    auto plan = planned({whole_disk_read()});
    ASSERT_TRUE(plan);
    // Signed table, configure, read; then away after the first chunk of data.
    send_packets(link, *plan, 3);
    ASSERT_TRUE(first_data_chunk(link)) << "the device never streamed the read";
    link = Link();

    for (int host = 0; host < 2; ++host) {
        SCOPED_TRACE(host);
        Link next;
        connect(next);
        SessionResult r = session(next, {nop_op()});
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_FALSE(r.validation_refused);
    }
}

TEST_F(DeviceLink, NewHostFindsTheConfigureDefaults) {
    START_DEVICE();
    SessionOptions small;
    small.payload = 1024;
    small.table_bytes = 1024;
    small.skip_write = true;
    small.ack_every = 1;
    SessionResult first = session(link, {nop_op()}, small);
    ASSERT_TRUE(first.ok) << first.error;
    link = Link();

    // Planned for a device at its defaults: the signed table is longer than 1024 bytes and
    // nothing is acknowledged per chunk.
    const std::string file = testing::pattern_file(dir, "image.bin", 40 * 16384, 3);
    Link next;
    connect(next);
    SessionResult second = session(next, {program(file, 64)});
    ASSERT_TRUE(second.ok) << second.error;
    auto img = slurp(file);
    auto card = user_area();
    ASSERT_GE(card.size(), 64 * kSector + img.size());
    EXPECT_TRUE(std::equal(img.begin(), img.end(), card.begin() + 64 * kSector));
}

TEST_F(DeviceLink, HostThatStopsReadingCannotLockOutTheNext) {
    START_DEVICE();
    auto plan = planned({whole_disk_read()});
    ASSERT_TRUE(plan);
    send_packets(link, *plan, 3);
    // Once the data streams, this host reads no more and stays connected: the device fills the
    // link and waits for it.
    ASSERT_TRUE(first_data_chunk(link)) << "the device never streamed the read";

    Link next;
    connect(next);
    SessionResult r = session(next, {nop_op()});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.validation_refused);
}

TEST_F(DeviceLink, RangesBeyondThePartitionAreRefusedBeforeRawMode) {
    START_DEVICE();
    const uint64_t start = kUserSectors - 100;
    Operation read = read_op(0, std::to_string(start), 101, kSector, dir + "/back.bin");
    const std::string file = testing::pattern_file(dir, "tail.bin", 101 * kSector, 5);
    Operation write = program(file, start);
    // The read's refusal leaves the session in step; the program's ends it.
    SessionResult r = session(link, {read, write});
    ASSERT_EQ(r.ops.size(), 3u);
    ASSERT_TRUE(r.ops[1].response);
    EXPECT_FALSE(r.ops[1].response->ack());
    EXPECT_EQ(r.ops[1].response->find("rawmode"), nullptr) << "refused before raw mode";
    EXPECT_FALSE(r.ops[1].device_digest) << "no data came";
    ASSERT_TRUE(r.ops[2].response);
    EXPECT_FALSE(r.ops[2].response->ack());
    EXPECT_EQ(r.ops[2].response->find("rawmode"), nullptr);
    const std::string why = "Range start " + std::to_string(start) +
                            ", num 101 exceeds partition size of 16384 sectors";
    EXPECT_EQ(std::count(r.logs.begin(), r.logs.end(), why), 2) << "one log line for each";
    auto card = user_area();
    ASSERT_EQ(card.size(), kUserSectors * kSector);
    EXPECT_TRUE(std::all_of(card.begin() + static_cast<long>(start * kSector), card.end(),
                            [](uint8_t b) { return b == 0; }))
        << "nothing of the image was written";
}

TEST_F(DeviceLink, NumbersWithoutAnOperatorBetweenThemAreNoSector) {
    START_DEVICE();
    std::vector<Operation> ops;
    for (const char* start : {"0x800", "1e3", "5 6"}) {
        ops.push_back(digest_op(0, start, 1, kSector, std::nullopt));
    }
    ops.push_back(digest_op(0, " 2 * ( 3 + 4 ) ", 1, kSector, std::nullopt));
    SessionResult r = session(link, ops);
    ASSERT_EQ(r.ops.size(), 5u);
    for (size_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(r.ops[i].response);
        EXPECT_FALSE(r.ops[i].response->ack()) << i;
    }
    EXPECT_EQ(std::count(r.logs.begin(), r.logs.end(), "Failed to parse start sector"), 3);
    EXPECT_TRUE(r.ops[4].ok) << r.ops[4].error;
    EXPECT_TRUE(has(r.logs, "Hash start sector 14 num sectors 1"));
}

TEST_F(DeviceLink, BenchmarkWritesOnlyWhereTheHostSays) {
    // The partition tables' place, filled before the device starts.
    const std::vector<uint8_t> tables = [] {
        std::vector<uint8_t> b(64 * kSector);
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        return b;
    }();
    {
        std::ofstream out(dir + "/emmc/part0.img", std::ios::binary);
        out.write(reinterpret_cast<const char*>(tables.data()),
                  static_cast<std::streamsize>(tables.size()));
        out.seekp(static_cast<std::streamoff>(kUserSectors * kSector - 1));
        out.put(0);
    }
    START_DEVICE();
    Operation refused = nop_op();
    refused.label = "benchmark";
    refused.doc = CommandDoc("benchmark")
                      .attr("TestWritePerformance", "1")
                      .attr("MaxSizeInBytes", 32768)
                      .str();
    Operation placed = refused;
    placed.doc = CommandDoc("benchmark")
                     .attr("TestWritePerformance", "1")
                     .attr("MaxSizeInBytes", 32768)
                     .attr("start_sector", 8000)
                     .str();
    SessionResult r = session(link, {refused, placed});
    ASSERT_EQ(r.ops.size(), 3u);
    EXPECT_FALSE(r.ops[1].ok);
    EXPECT_TRUE(
        has(r.logs, "TestWritePerformance needs start_sector: it overwrites the card there"));
    EXPECT_TRUE(r.ops[2].ok) << r.ops[2].error;
    EXPECT_TRUE(std::any_of(r.logs.begin(), r.logs.end(), [](const std::string& l) {
        return l.rfind("Writing 32768 bytes", 0) == 0;
    }));
    auto card = user_area();
    ASSERT_EQ(card.size(), kUserSectors * kSector);
    EXPECT_TRUE(std::equal(tables.begin(), tables.end(), card.begin()));
}

TEST_F(DeviceLink, FailedFirmwareUpdateSaysWhyBeforeItsNak) {
    // The card cannot keep a new firmware where it keeps it.
    fs::create_directories(dir + "/emmc/firmware.bin");
    START_DEVICE();
    const std::string file = testing::pattern_file(dir, "fw.bin", 2 * kSector, 9);
    Operation fw = program(file, 0);
    fw.label = "firmwarewrite";
    fw.doc = CommandDoc("firmwarewrite")
                 .attr("SECTOR_SIZE_IN_BYTES", 512)
                 .attr("num_partition_sectors", 2)
                 .str();
    SessionResult r = session(link, {fw});
    ASSERT_EQ(r.ops.size(), 2u);
    ASSERT_TRUE(r.ops[1].response);
    EXPECT_FALSE(r.ops[1].response->ack());
    ASSERT_FALSE(r.logs.empty());
    EXPECT_EQ(r.logs.back().rfind("FW Update failed, card error ", 0), 0u)
        << "the last log before the NAK: " << r.logs.back();
}

// Signed tables whose chains a device must not trust, each as a host's first packet.
TEST_F(DeviceLink, TablesOfUntrustworthyChainsAreRefused) {
    START_DEVICE();
    struct {
        const char* table;
        bool accepted;
    } cases[] = {
        {"table80_rsa1024.bin", false},
        {"table80_rsa512.bin", false},
        {"table80_via_end_entity.bin", false},
        {"table80.bin", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Link host;
        connect(host);
        const auto table = slurp(auth + "/" + c.table);
        std::string error;
        ASSERT_TRUE(host.send_data(table.data(), table.size(), &error)) << error;
        Answer a = answer(host);
        ASSERT_TRUE(a.response);
        EXPECT_EQ(a.response->ack(), c.accepted);
        EXPECT_EQ(has(a.logs, "ERROR: Failed to authenticate Digital Signature"), !c.accepted);
    }
}

}  // namespace
}  // namespace flash
