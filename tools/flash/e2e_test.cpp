// The tool against the emulated device: a flash_programmer process serving its link socket,
// with a card in image files and the test authority's root in its fuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tools/flash/crc.h"
#include "tools/flash/demo.h"
#include "tools/flash/device_process.h"
#include "tools/flash/device_xml.h"
#include "tools/flash/gpt.h"
#include "tools/flash/planner.h"
#include "tools/flash/runner.h"
#include "tools/flash/testing/device_test.h"
#include "tools/flash/testing/test_support.h"

namespace flash {
namespace {

namespace fs = std::filesystem;

using testing::bitwise_crc32;
using testing::DeviceTest;
using testing::kUserSectors;
using testing::le;
using testing::slurp;
using testing::text_of;

TEST_F(DeviceTest, GptDiskLandsByteForByteWithItsTablesPatchedOnTheDevice) {
    START_DEVICE();
    GptDiskSpec layout_def;
    layout_def.partitions = {
        {"sbl1", 262143, 0}, {"boot", 1048577, 4096}, {"modem", 77, 0}, {"system", 999999, 0}};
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
    SessionResult r = session(*ops);
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& op : r.ops) {
        EXPECT_TRUE(op.ok) << op.error;
    }

    auto card = user_area();
    ASSERT_EQ(card.size(), kUserSectors * 512);
    for (const GptPartition& p : disk->partitions) {
        auto img = slurp(dir + "/disk/" + p.file);
        EXPECT_EQ(std::memcmp(card.data() + p.first_lba * 512, img.data(), img.size()), 0)
            << p.name;
    }
    // The backup table sits at NUM_DISK_SECTORS-33, and both CRCs match an independent CRC-32.
    const uint64_t n = kUserSectors;
    const uint8_t* ph = card.data() + 512;
    const uint8_t* bh = card.data() + (n - 1) * 512;
    ASSERT_EQ(std::memcmp(bh, "EFI PART", 8), 0);
    EXPECT_EQ(std::memcmp(card.data() + (n - 33) * 512, card.data() + 2 * 512, 32 * 512), 0);
    for (const uint8_t* h : {ph, bh}) {
        std::vector<uint8_t> copy(h, h + 92);
        std::memset(copy.data() + 16, 0, 4);
        EXPECT_EQ(le(h + 16, 4), bitwise_crc32(copy.data(), 92));
        EXPECT_EQ(le(h + 88, 4), bitwise_crc32(card.data() + le(h + 72, 8) * 512, 128 * 128));
    }
    EXPECT_EQ(le(ph + 32, 8), n - 1);
    EXPECT_EQ(le(bh + 24, 8), n - 1);
    EXPECT_EQ(le(bh + 72, 8), n - 33);
}

TEST_F(DeviceTest, AckRawDataEveryNumPacketsGivesIntermediateResponses) {
    options.ack_every = 2;
    START_DEVICE();
    std::string file = image("a.bin", 5 * 16384 - 512, 1);
    SessionResult r = session({program(file, 100)});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.ops.size(), 2u);
    EXPECT_EQ(r.ops[1].intermediate_responses, 2u);
}

TEST_F(DeviceTest, WriteFailureAtOneChunkGivesFinalNakAndTheRestIsStillReceived) {
    card("fault_write=0:" + std::to_string(100 + 2 * 32) + "\n");
    START_DEVICE();
    std::string file = image("w.bin", 5 * 16384, 2);
    SessionResult r = session({program(file, 100), nop_op()});
    ASSERT_EQ(r.ops.size(), 3u);
    ASSERT_TRUE(r.ops[1].response);
    EXPECT_FALSE(r.ops[1].response->ack());
    EXPECT_EQ(*r.ops[1].response->find("rawmode"), "false");
    EXPECT_FALSE(r.validation_refused);
    EXPECT_TRUE(r.ops[2].ok) << "the session stays in step after the failure";
    auto logs = r.logs;
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
        return l.rfind("Write failed Sector 164", 0) == 0;
    }));
}

TEST_F(DeviceTest, VerificationCatchesACardThatCorruptsWhatItStores) {
    card("corrupt_writes=1\n");
    START_DEVICE();
    std::string file = image("c.bin", 40000, 3);
    Operation verify = digest_op(0, "8", (40000 + 511) / 512, 512, std::nullopt);
    verify.file = file;
    verify.file_bytes = 40000;
    Operation back = read_op(0, "8", (40000 + 511) / 512, 512, dir + "/back.bin");
    {
        std::vector<uint8_t> padded = slurp(file);
        padded.resize((40000 + 511) / 512 * 512, 0);
        back.expect_digest = sha256(padded.data(), padded.size());
    }
    // The device's own read-back of every chunk catches it too.
    Operation checked = program(file, 200);
    checked.doc = CommandDoc("program")
                      .attr("SECTOR_SIZE_IN_BYTES", 512)
                      .attr("num_partition_sectors", checked.sectors)
                      .attr("physical_partition_number", 0)
                      .attr("start_sector", "200")
                      .attr("read_back_verify", "1")
                      .str();
    SessionResult r = session({program(file, 8), verify, back, checked});
    ASSERT_EQ(r.ops.size(), 5u);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.ops[2].ok);
    EXPECT_FALSE(r.ops[3].ok);
    ASSERT_TRUE(r.ops[4].response);
    EXPECT_FALSE(r.ops[4].response->ack());
    EXPECT_TRUE(std::any_of(r.logs.begin(), r.logs.end(), [](const std::string& l) {
        return l.rfind("Read back verify failed at sector 200", 0) == 0;
    }));
    EXPECT_EQ(slurp(dir + "/back.bin").size(), (40000u + 511) / 512 * 512);
}

TEST_F(DeviceTest, RefusalsLogAndNakAsValidationSaysWriteNothingAndTheNextSessionWorks) {
    START_DEVICE();
    std::string file = image("t.bin", 6 * 16384 - 512, 4);
    enum class Change { signature, flip, one_more_byte };
    struct Case {
        const char* name;
        Packet::Kind kind;
        size_t nth;  // the nth packet of that kind
        Change change;
        size_t first_unwritten_chunk;
        std::vector<std::string> logs;
    } cases[] = {
        {"tampered chunk",
         Packet::Kind::data,
         2,
         Change::flip,
         2,
         {"ERROR: Hash value mismatch. Rejecting this packet."}},
        // A data chunk fills the transfer the device asks for, so a longer one would overflow
        // it; a command document has room to spare.
        {"packet one byte longer than hashed",
         Packet::Kind::document,
         1,
         Change::one_more_byte,
         0,
         {"ERROR: Hash value mismatch. Rejecting this packet."}},
        {"unsigned first packet",
         Packet::Kind::signed_table,
         0,
         Change::signature,
         0,
         {"ERROR: Failed to authenticate Digital Signature", "Resetting validation state"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = planned({program(file, 0)});
        ASSERT_TRUE(plan);
        const auto before = user_area();
        size_t target = 0;
        for (size_t k = 0, seen = 0; k < plan->packets.size(); ++k) {
            if (plan->packets[k].kind == c.kind && seen++ == c.nth) {
                target = k;
                break;
            }
        }
        // The device may still be inside the last case's session: the table is sent again then.
        RunOptions ro = run;
        ro.filter = [&](size_t i, std::vector<uint8_t>& b) {
            if (i != target) {
                return;
            }
            switch (c.change) {
                case Change::signature:  // zeros where the RSA block stands
                    std::fill(b.begin() + 80 + 32 * 10, b.begin() + 80 + 32 * 10 + 256, 0);
                    break;
                case Change::flip:
                    b[7] ^= 0x10;
                    break;
                case Change::one_more_byte:
                    b.push_back(' ');
                    break;
            }
        };
        SessionResult r = run_session(link, *plan, ro, {});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.validation_refused);
        auto logs = from(r.logs, c.logs.front());
        ASSERT_GE(logs.size(), c.logs.size());
        EXPECT_EQ(std::vector<std::string>(logs.begin(), logs.begin() + c.logs.size()), c.logs);
        if (c.change != Change::signature) {
            ASSERT_GE(logs.size(), 6u);
            EXPECT_EQ(logs[1].rfind("Expected:      ", 0), 0u);
            EXPECT_EQ(logs[2].rfind("Found instead: ", 0), 0u);
            EXPECT_EQ(logs[3].rfind("(P", 0), 0u);
            EXPECT_EQ(logs[4], "Resetting validation state.");
            EXPECT_EQ(logs[5], "Reset validation state. Expecting Digital signature");
        }
        // Nothing from the refused packet on was written.
        auto card = user_area();
        const long from_byte = static_cast<long>(c.first_unwritten_chunk * 16384);
        EXPECT_TRUE(std::equal(card.begin() + from_byte, card.begin() + 6 * 16384,
                               before.begin() + from_byte));
        // What was still on its way has been answered, so the next session starts clean.
        RunOptions clean = run;
        clean.retry_signed_table = false;
        SessionResult next = session({nop_op()}, clean);
        EXPECT_TRUE(next.ok) << next.error;
    }
    // And the image goes on whole once nothing is changed.
    SessionResult whole = session({program(file, 0)});
    ASSERT_TRUE(whole.ok) << whole.error;
    auto img = slurp(file);
    EXPECT_EQ(std::memcmp(user_area().data(), img.data(), img.size()), 0);
}

// The sector commands other than program, each checked against the card the device wrote.
TEST_F(DeviceTest, DigestsStorageInfoAndErasesAgainstTheCard) {
    START_DEVICE();
    const size_t bytes = 3 * 16384 - 1000;
    const uint64_t sectors = (bytes + 511) / 512;
    std::string file = image("e.bin", bytes, 7);
    Operation sha = digest_op(0, "40", sectors, 512, std::nullopt);
    sha.file = file;
    sha.file_bytes = bytes;
    Operation crc = crc16_op(0, "40", sectors, 512);
    crc.file = file;
    crc.file_bytes = bytes;
    SessionResult r =
        session({program(file, 40), sha, crc, storage_info_op(0), erase_op(0, "41", "2"),
                 read_op(0, "40", 4, 512, dir + "/back.bin")});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.ops.size(), 7u);
    std::vector<uint8_t> padded = slurp(file);
    padded.resize(sectors * 512, 0);
    ASSERT_TRUE(r.ops[2].device_digest);
    EXPECT_EQ(*r.ops[2].device_digest, sha256(padded.data(), padded.size()));
    ASSERT_TRUE(r.ops[3].device_crc16);
    EXPECT_EQ(*r.ops[3].device_crc16, crc16(padded.data(), padded.size()));
    EXPECT_NE(std::find(r.logs.begin(), r.logs.end(),
                        "num_partition_sectors=" + std::to_string(kUserSectors)),
              r.logs.end());
    EXPECT_NE(std::find(r.logs.begin(), r.logs.end(), "start 41, num 2"), r.logs.end());
    auto back = slurp(dir + "/back.bin");
    ASSERT_EQ(back.size(), 4u * 512);
    std::vector<uint8_t> want(padded.begin(), padded.begin() + 4 * 512);
    std::fill(want.begin() + 512, want.begin() + 3 * 512, 0);
    EXPECT_EQ(back, want);

    // Without a range the whole partition goes, its last sector included.
    SessionResult all = session({erase_op(0, "", "")});
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_NE(std::find(all.logs.begin(), all.logs.end(), "Erasing whole disk."), all.logs.end());
    auto card = user_area();
    ASSERT_EQ(card.size(), kUserSectors * 512);
    EXPECT_TRUE(std::all_of(card.begin(), card.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(DeviceTest, UsedUpTableIsRefusedWithNoMoreHashes) {
    // Tables of 4 slots; 8 chunks leave the last table with 2 digests, short of its chain slot.
    options.table_bytes = 128;
    options.max_signed_digests = 3;
    START_DEVICE();
    std::string file = image("u.bin", 8 * 16384, 5);
    SessionResult r = session({program(file, 0)});
    ASSERT_TRUE(r.ok) << r.error;
    std::string error;
    std::vector<uint8_t> extra(512, 0xA5);
    ASSERT_TRUE(link.send_data(extra.data(), extra.size(), &error));
    std::vector<std::string> logs;
    bool nak = false;
    LinkMessage m;
    while (link.receive(m, 5000)) {
        auto e = parse_device_element(
            std::string_view(reinterpret_cast<const char*>(m.payload.data()), m.payload.size()));
        if (!e) {
            continue;
        }
        if (e->kind == DeviceElement::Kind::response) {
            nak = !e->ack();
        } else {
            logs.push_back(e->value);
            if (e->value == "Reset validation state. Expecting Digital signature") {
                break;
            }
        }
    }
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.front(), "No more hashes to validate against");
    EXPECT_TRUE(nak);
    EXPECT_TRUE(session({nop_op()}).ok);
}

TEST_F(DeviceTest, WrongRootInTheFusesRefusesTheTable) {
    std::string text = text_of(fuses);
    auto at = text.find("root_hash=");
    ASSERT_NE(at, std::string::npos);
    char& c = text[at + 10];
    c = c == '0' ? '1' : '0';
    fuses = dir + "/wrong_root.txt";
    std::ofstream(fuses) << text;
    START_DEVICE();
    std::string file = image("r.bin", 3 * 16384, 8);
    SessionResult r = session({program(file, 0)});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.validation_refused);
    EXPECT_NE(
        std::find(r.logs.begin(), r.logs.end(), "ERROR: Failed to authenticate Digital Signature"),
        r.logs.end());
    auto card = user_area();
    ASSERT_EQ(card.size(), kUserSectors * 512);
    EXPECT_TRUE(
        std::all_of(card.begin(), card.begin() + 3 * 16384, [](uint8_t b) { return b == 0; }));
}

TEST_F(DeviceTest, ResetRestartsTheDeviceReadyForTheNextSession) {
    START_DEVICE();
    SessionResult r = session({bootable_op(1), power_op("reset")});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status_words, std::vector<std::string>{"reset"});
    link = Link();
    std::string error;
    ASSERT_TRUE(link.connect(link_path, 5000, &error)) << error;
    SessionResult again = session({nop_op(), power_op("off")});
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.status_words, std::vector<std::string>{"poweroff"});
    // Powered off, the device process ends by itself, successfully.
    int status = -1;
    for (int waited = 0; waited < 5000 && pid > 0; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_EQ(pid, -1) << "the device still runs after powering off";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(text_of(dir + "/emmc/card.conf").find("boot_partition=1"), std::string::npos);
}

// The payload size a host configures outlives its session; the next host's signed table must
// fit it.
// A new connection is a bus reset: the payload size an earlier host configured is not in force for
// the next one, so a full-size signed table is read whole without --start-payload.
TEST_F(DeviceTest, NewHostIsNotBoundByThePayloadAnEarlierHostConfigured) {
    options.payload = 1024;
    options.table_bytes = 1024;
    START_DEVICE();
    ASSERT_TRUE(session({nop_op()}).ok);
    link = Link();
    std::string error;
    ASSERT_TRUE(link.connect(link_path, 5000, &error)) << error;

    options.payload = 16384;
    options.table_bytes = 0;
    std::string file = image("p.bin", 100 * 4096, 6);
    SessionResult fits = session({program(file, 0)});
    ASSERT_TRUE(fits.ok) << fits.error;
    auto img = slurp(file);
    EXPECT_EQ(std::memcmp(user_area().data(), img.data(), img.size()), 0);
}

// The demo starts its own device on a fresh card each time, so a second run works as the first.
TEST(Demo, RunsTwiceInARow) {
    const std::string device = FLASH_DEVICE;
    const std::string auth = FLASH_AUTHORITY;
    if (device.empty() || ::access((auth + "/attest.key").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no device or no test authority";
    }
    char tmpl[] = "/tmp/flash-demo-XXXXXX";
    DemoOptions o;
    o.workdir = ::mkdtemp(tmpl);
    o.device = device;
    o.key = auth + "/attest.key";
    o.certs = {auth + "/attest.der", auth + "/ca.der", auth + "/root.der"};
    o.fuses = auth + "/fuses/auth_on.txt";
    EXPECT_EQ(run_demo(o), 0);
    EXPECT_EQ(run_demo(o), 0);
    // The bootable drive the demo set is kept by the card.
    EXPECT_NE(text_of(o.workdir + "/emmc/card.conf").find("boot_partition=1"), std::string::npos);
    fs::remove_all(o.workdir);
}

}  // namespace
}  // namespace flash
