// The further commands: read, erase, digests, storage information, patch, bootable drive,
// storage extras, power, peek and poke, benchmark and firmware write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "programmer/platform/crc.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"
#include "programmer/sim/events.h"

namespace {

using prog_test::bytes;
using prog_test::document;
using prog_test::element;
using prog_test::harness;
using prog_test::to_bytes;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr size_t kSector = 512;

bytes pattern(size_t n, uint8_t seed) {
    bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 13 + i / 511);
    }
    return b;
}

void fill_card(harness& h, uint32_t start, const bytes& data) {
    ASSERT_EQ(h.card().write(0, start, static_cast<uint32_t>(data.size() / kSector), data.data()),
              0);
}

bytes card_bytes(harness& h, uint32_t start, uint32_t count, uint32_t partition = 0) {
    bytes out(count * kSector);
    EXPECT_EQ(h.card().read(partition, start, count, out.data()), 0);
    return out;
}

// Runs one document (after an optional configure) and returns what followed the table's ACK.
std::vector<element> run(harness& h, const std::string& body, const std::string& configure = "") {
    std::vector<bytes> packets;
    if (!configure.empty()) {
        packets.push_back(to_bytes(document(configure)));
    }
    packets.push_back(to_bytes(document(body)));
    h.push_session(packets);
    h.run_packets();
    return h.take_after_table();
}

// The raw data elements: what is neither a response nor a log.
bytes raw_data(const std::vector<element>& e) {
    bytes out;
    for (const element& x : e) {
        if (x.kind.empty()) {
            out.insert(out.end(), x.raw.begin(), x.raw.end());
        }
    }
    return out;
}

uint32_t independent_crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

const std::string kP0 = " physical_partition_number=\"0\"";

TEST(Read, SendsTheSectorsInChunks) {
    harness h;
    const bytes data = pattern(5 * kSector, 3);
    fill_card(h, 20, data);
    const auto e = run(h, "<read start_sector=\"20\" num_partition_sectors=\"5\"" + kP0 + " />",
                       "<configure MaxPayloadSizeToTargetInBytes=\"1024\" />");
    EXPECT_EQ(raw_data(e), data);
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK", "ACK/true", "ACK/false"));
    EXPECT_THAT(harness::logs(e), Contains("Finished sector address 25"));
}

TEST(Read, FailedCardReadStillSendsEveryByteAsZerosThenNaks) {
    harness h;
    const bytes data = pattern(6 * kSector, 1);
    fill_card(h, 0, data);
    h.card().faults().fault_read_partition = 0;
    h.card().faults().fault_read_sector = 3;  // the second of three chunks
    const auto e = run(h, "<read start_sector=\"0\" num_partition_sectors=\"6\"" + kP0 + " />",
                       "<configure MaxPayloadSizeToTargetInBytes=\"1024\" />");
    const bytes got = raw_data(e);
    ASSERT_EQ(got.size(), 6 * kSector);
    EXPECT_EQ(bytes(got.begin(), got.begin() + 2 * kSector),
              bytes(data.begin(), data.begin() + 2 * kSector));
    EXPECT_EQ(bytes(got.begin() + 2 * kSector, got.end()), bytes(4 * kSector, 0));
    // The failure is told after the last chunk.
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[e.size() - 3].attr("value"), "Read failed at sector 2");
    EXPECT_EQ(e[e.size() - 2].attr("value"), "Finished sector address 2");
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK", "ACK/true", "NAK/false"));
}

TEST(Read, PayloadSmallerThanASectorIsRefusedBeforeRawMode) {
    harness h;
    const auto e = run(h, "<read start_sector=\"0\" num_partition_sectors=\"2\"" + kP0 + " />",
                       "<configure MaxPayloadSizeToTargetInBytes=\"256\" />");
    EXPECT_THAT(harness::logs(e), Contains("Payload size 256 is smaller than sector size 512"));
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK", "NAK"));
    EXPECT_THAT(raw_data(e), IsEmpty());
}

// A range past the partition's end streams nothing; one that ends at its last sector is read.
TEST(Read, RangeBeyondThePartitionIsRefusedBeforeRawMode) {
    struct {
        const char* start;
        const char* count;
        const char* log;
    } refused[] = {
        {"990", "11", "Range start 990, num 11 exceeds partition size of 1000 sectors"},
        {"1000", "1", "Range start 1000, num 1 exceeds partition size of 1000 sectors"},
        {"0", "1001", "Range start 0, num 1001 exceeds partition size of 1000 sectors"},
        // A sum that wraps past 2^64 is still beyond the partition.
        {"5", "18446744073709551615",
         "Range start 5, num 18446744073709551615 exceeds partition size of 1000 sectors"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.log);
        harness h;
        const auto e = run(h, std::string("<read start_sector=\"") + c.start +
                                  "\" num_partition_sectors=\"" + c.count + "\"" + kP0 + " />");
        EXPECT_THAT(harness::logs(e), Contains(c.log));
        EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("NAK"));
        EXPECT_THAT(raw_data(e), IsEmpty());
    }
    harness h;
    const bytes data = pattern(4 * kSector, 5);
    fill_card(h, 996, data);
    const auto e = run(h, "<read start_sector=\"996\" num_partition_sectors=\"4\"" + kP0 + " />");
    EXPECT_EQ(raw_data(e), data);
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK/true", "ACK/false"));
}

TEST(Read, WithoutPartitionNumberThereIsNoResponse) {
    harness h;
    EXPECT_THAT(run(h, "<read start_sector=\"0\" num_partition_sectors=\"1\" />"), IsEmpty());
}

TEST(Erase, WithoutStartSectorErasesTheWholePartition) {
    // Either expression absent means the whole partition.
    for (const char* range : {"", " start_sector=\"5\"", " num_partition_sectors=\"1\""}) {
        harness h;
        fill_card(h, 0, bytes(kSector, 0xff));
        fill_card(h, 998, bytes(2 * kSector, 0xff));
        const auto e = run(h, "<erase" + std::string(range) + kP0 + " />");
        EXPECT_THAT(harness::logs(e), ElementsAre("Erasing whole disk.")) << range;
        EXPECT_THAT(harness::responses(e), ElementsAre("ACK")) << range;
        EXPECT_EQ(card_bytes(h, 0, 1), bytes(kSector, 0)) << range;
        EXPECT_EQ(card_bytes(h, 998, 2), bytes(2 * kSector, 0)) << range;
    }
}

TEST(Erase, ErasesTheGivenRange) {
    harness h;
    fill_card(h, 10, bytes(4 * kSector, 0xff));
    const auto e = run(h, "<erase start_sector=\"11\" num_partition_sectors=\"2\"" + kP0 + " />");
    EXPECT_THAT(harness::logs(e), ElementsAre("start 11, num 2"));
    const bytes after = card_bytes(h, 10, 4);
    EXPECT_EQ(after[0], 0xff);
    EXPECT_EQ(after[kSector], 0);
    EXPECT_EQ(after[3 * kSector], 0xff);
}

TEST(Erase, RangeThatDoesNotParseErasesNothing) {
    harness h;
    fill_card(h, 0, bytes(kSector, 0xff));
    auto e = run(h, "<erase start_sector=\"(0\" num_partition_sectors=\"1\"" + kP0 + " />");
    EXPECT_THAT(harness::logs(e), ElementsAre("Failed to parse start sector"));
    EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
    harness h2;
    fill_card(h2, 0, bytes(kSector, 0xff));
    e = run(h2, "<erase start_sector=\"0\" num_partition_sectors=\"5-1-1\"" + kP0 + " />");
    EXPECT_THAT(harness::logs(e), ElementsAre("Failed to parse num_partition_sectors"));
    EXPECT_EQ(card_bytes(h2, 0, 1)[0], 0xff);
    harness h3;
    EXPECT_THAT(harness::logs(run(h3, "<erase />")), ElementsAre("No physical_partition_number"));
}

TEST(Digest, Sha256OverTheRange) {
    harness h;
    const bytes data = pattern(70 * kSector, 5);  // more than one 32 KB chunk
    fill_card(h, 100, data);
    const auto e =
        run(h, "<getsha256digest start_sector=\"100\" num_partition_sectors=\"70\"" + kP0 + " />");
    const auto logs = harness::logs(e);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs[0], "Hash start sector 100 num sectors 70");
    std::string want = "Digest ";
    for (uint8_t b : prog_test::digest_of(data)) {
        char hex[3];
        snprintf(hex, sizeof(hex), "%02X", b);
        want += hex;
    }
    EXPECT_THAT(logs, Contains(want));
    EXPECT_THAT(logs, Contains("6 sectors more to hash"));
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK"));
}

TEST(Digest, Crc16OverTheRange) {
    harness h;
    const bytes data = pattern(3 * kSector, 9);
    fill_card(h, 0, data);
    const auto e =
        run(h, "<getcrc16digest start_sector=\"0\" num_partition_sectors=\"3\"" + kP0 + " />");
    char want[32];
    snprintf(want, sizeof(want), "Digest %04X",
             static_cast<unsigned>(crc16_over_long(data.data(), data.size(), 0)));
    EXPECT_THAT(harness::logs(e), Contains(std::string(want)));
}

TEST(Digest, FailedReadNeverReportsADigest) {
    harness h;
    h.card().faults().fault_read_partition = 0;
    h.card().faults().fault_read_sector = 5;
    const auto e =
        run(h, "<getsha256digest start_sector=\"0\" num_partition_sectors=\"8\"" + kP0 + " />");
    const auto logs = harness::logs(e);
    EXPECT_THAT(logs, Contains("emmc read failed"));
    for (const std::string& l : logs) {
        EXPECT_NE(l.rfind("Digest ", 0), 0u) << l;
    }
    EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
}

// Unusable sector attributes stop each command with its own log line and a NAK, before any
// data moves.
TEST(SectorCommands, UnusableAttributesLogAndNak) {
    struct fault {
        const char* document;
        const char* log;
    };
    const fault cases[] = {
        {"<getsha256digest start_sector=\"0\" num_partition_sectors=\"1\" />",
         "No physical_partition_number"},
        {"<getcrc16digest physical_partition_number=\"p\" start_sector=\"0\" "
         "num_partition_sectors=\"1\" />",
         "Failed to get physical partition number"},
        {"<getsha256digest physical_partition_number=\"0\" start_sector=\"0\" "
         "num_partition_sectors=\"many\" />",
         "Failed to get num_partition_sectors"},
        {"<getcrc16digest physical_partition_number=\"0\" start_sector=\"(0\" "
         "num_partition_sectors=\"1\" />",
         "Failed to parse start sector"},
        {"<read physical_partition_number=\"p\" start_sector=\"0\" num_partition_sectors=\"1\" />",
         "Failed to get physical partition number"},
        {"<read physical_partition_number=\"0\" start_sector=\"0\" num_partition_sectors=\"\" />",
         "Failed to get num_partition_sectors"},
        {"<read physical_partition_number=\"0\" start_sector=\"1/0\" num_partition_sectors=\"1\" "
         "/>",
         "Failed to parse start sector"},
        {"<erase physical_partition_number=\"p\" />", "Failed to get physical partition number"},
    };
    for (const fault& c : cases) {
        harness h;
        const auto e = run(h, c.document);
        EXPECT_THAT(harness::logs(e), ElementsAre(c.log)) << c.document;
        EXPECT_THAT(harness::responses(e), ElementsAre("NAK")) << c.document;
    }
}

TEST(StorageInfo, LogsTheLinesAndNaksWithoutAPartition) {
    harness h;
    auto e = run(h, "<getstorageinfo" + kP0 + " />");
    EXPECT_THAT(harness::logs(e), Contains("num_partition_sectors=1000"));
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK"));
    harness h2;
    e = run(h2, "<getstorageinfo />");
    EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
}

TEST(Patch, WritesTheValueLittleEndianIntoTheSector) {
    harness h;
    fill_card(h, 999, bytes(kSector, 0xaa));
    const auto e = run(h,
                       "<patch filename=\"disk\" byte_offset=\"508\" size_in_bytes=\"4\" "
                       "start_sector=\"NUM_DISK_SECTORS-1.\" value=\"0x11223344\"" +
                           kP0 + " />");
    EXPECT_THAT(harness::logs(e), ElementsAre("Patched sector 999 with 11223344"));
    const bytes sector = card_bytes(h, 999, 1);
    EXPECT_EQ(sector[507], 0xaa);
    EXPECT_EQ(sector[508], 0x44);
    EXPECT_EQ(sector[511], 0x11);
}

TEST(Patch, OtherFilesGetNoAnswer) {
    harness h;
    const auto e = run(h,
                       "<patch filename=\"gpt_main0.bin\" byte_offset=\"0\" size_in_bytes=\"4\" "
                       "start_sector=\"0\" value=\"1\"" +
                           kP0 + " />");
    EXPECT_THAT(e, IsEmpty());
}

TEST(Patch, RefusesWhatDoesNotFitTheSectorOrTheBuffer) {
    const std::string cases[] = {
        "byte_offset=\"509\" size_in_bytes=\"4\" value=\"1\"",
        "byte_offset=\"0\" size_in_bytes=\"9\" value=\"1\"",
        "byte_offset=\"4096\" size_in_bytes=\"1\" value=\"1\"",
        "byte_offset=\"0\" size_in_bytes=\"4\" value=\"CRC32(0,16385)\"",
        "byte_offset=\"0\" size_in_bytes=\"4\" value=\"CRC32(0 16)\"",
        "byte_offset=\"0\" size_in_bytes=\"4\" value=\"CRC32(0,x)\"",
    };
    for (const std::string& c : cases) {
        harness h;
        fill_card(h, 1, bytes(kSector, 0xaa));
        const auto e = run(h, "<patch filename=\"DISK\" start_sector=\"1\" " + c + kP0 + " />");
        EXPECT_THAT(harness::responses(e), ElementsAre("NAK")) << c;
        EXPECT_EQ(card_bytes(h, 1, 1), bytes(kSector, 0xaa)) << c;
    }
}

TEST(Patch, GptCrcsMatchAnIndependentCrc32) {
    harness h;
    // A primary header at sector 1 and 128 entries of 128 bytes from sector 2.
    bytes header(kSector, 0);
    memcpy(header.data(), "EFI PART", 8);
    header[12] = 92;  // header size
    const bytes entries = pattern(32 * kSector, 17);
    fill_card(h, 1, header);
    fill_card(h, 2, entries);
    const std::string body =
        "<patch filename=\"DISK\" byte_offset=\"88\" size_in_bytes=\"4\" start_sector=\"1\" "
        "value=\"CRC32(2,16384)\"" +
        kP0 +
        " />"
        "<patch filename=\"DISK\" byte_offset=\"16\" size_in_bytes=\"4\" start_sector=\"1\" "
        "value=\"0\"" +
        kP0 +
        " />"
        "<patch filename=\"DISK\" byte_offset=\"16\" size_in_bytes=\"4\" start_sector=\"1\" "
        "value=\"CRC32(1,92)\"" +
        kP0 + " />";
    const auto e = run(h, "<patches>" + body + "</patches>");
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK", "ACK", "ACK"));
    EXPECT_THAT(harness::logs(e), Contains("crc start sector 2, over bytes 16384"));
    const bytes after = card_bytes(h, 1, 1);
    uint32_t entries_crc = 0;
    uint32_t header_crc = 0;
    memcpy(&entries_crc, after.data() + 88, 4);
    memcpy(&header_crc, after.data() + 16, 4);
    EXPECT_EQ(entries_crc, independent_crc32(entries.data(), entries.size()));
    bytes zeroed(after.begin(), after.begin() + 92);
    memset(zeroed.data() + 16, 0, 4);
    EXPECT_EQ(header_crc, independent_crc32(zeroed.data(), zeroed.size()));
}

TEST(Bootable, SwitchesTheCardsBootPartition) {
    harness h;
    auto e = run(h, "<setbootablestoragedrive value=\"1\" />");
    EXPECT_THAT(harness::logs(e), ElementsAre("Set bootable drive to 1."));
    EXPECT_EQ(h.card().description().boot_partition, 1u);
    struct refusal {
        const char* attrs;
        const char* log;
    } cases[] = {{"value=\"3\"", "Failed to set bootable drive to 3."},
                 {"", "Could not find bootable drive value."},
                 {"value=\"one\"", "Failed to get bootable drive"}};
    for (const refusal& c : cases) {
        harness h2;
        e = run(h2, std::string("<setbootablestoragedrive ") + c.attrs + " />");
        EXPECT_THAT(harness::logs(e), ElementsAre(c.log));
        EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
        EXPECT_EQ(h2.card().description().boot_partition, 0u);
    }
}

TEST(StorageExtras, StoreDisplayAndCommit) {
    harness h;
    auto e = run(h, "<emmc DRIVE5_SIZE_IN_KB=\"1024\" display=\"1\" commit=\"1\" />");
    EXPECT_THAT(harness::logs(e), Contains("DRIVE5_SIZE_IN_KB 1024"));
    EXPECT_THAT(harness::logs(e), Contains("would have committed here"));
    EXPECT_EQ(harness::logs(e).back(), "Set storage parameters successfully");
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK"));
    harness h2;
    e = run(h2, "<ufs BOGUS=\"1\" />");
    EXPECT_THAT(harness::logs(e), ElementsAre("Invalid storage extra parameter BOGUS"));
    EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
}

// Runs a power element; returns the event that ended the run and the virtual time it took.
template <typename Event>
bool power_ends_with(harness& h, const std::string& attrs, uint64_t* elapsed_ns,
                     std::vector<element>* out) {
    h.push_session({to_bytes(document("<power " + attrs + " />"))});
    const uint64_t begin = h.board().chip.clock().now_ns();
    try {
        h.run_packets();
    } catch (const Event&) {
        *elapsed_ns = h.board().chip.clock().now_ns() - begin;
        *out = h.take_after_table();
        return true;
    }
    *out = h.take_after_table();
    return false;
}

TEST(Power, ResetAcknowledgesWaitsAndResets) {
    harness h;
    uint64_t ns = 0;
    std::vector<element> e;
    ASSERT_TRUE(
        power_ends_with<sim::reset_event>(h, "value=\"RESET\" delayinseconds=\"0\"", &ns, &e));
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK"));
    EXPECT_GE(ns, 1000000000u);
    EXPECT_LT(ns, 1100000000u);
    harness h2;
    ASSERT_TRUE(power_ends_with<sim::reset_event>(h2, "value=\"reset\"", &ns, &e));
    EXPECT_LT(ns, 100000000u);  // no delay asked for
    harness h3;
    ASSERT_TRUE(
        power_ends_with<sim::reset_event>(h3, "value=\"reset\" delayinseconds=\"soon\"", &ns, &e));
    EXPECT_THAT(harness::logs(e), ElementsAre("Failed to get delay time. Using default."));
    EXPECT_GE(ns, 1000000000u);
}

TEST(Power, OffPowersOffAndOtherValuesGetNoAnswer) {
    harness h;
    uint64_t ns = 0;
    std::vector<element> e;
    ASSERT_TRUE(
        power_ends_with<sim::poweroff_event>(h, "value=\"off\" delayinseconds=\"2\"", &ns, &e));
    EXPECT_GE(ns, 2000000000u);
    harness h2;
    EXPECT_FALSE(power_ends_with<sim::reset_event>(h2, "value=\"sleep\"", &ns, &e));
    EXPECT_THAT(e, IsEmpty());
}

TEST(PeekPoke, PokeThenPeekEmulatedMemory) {
    harness h;
    auto e = run(h,
                 "<poke address64=\"0x08600100\" SizeInBytes=\"4\" value=\"0xA1B2C3D4\" />"
                 "<peek address64=\"0x08600100\" SizeInBytes=\"4\" />");
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK", "ACK"));
    EXPECT_THAT(harness::logs(e), Contains("0xD4 0xC3 0xB2 0xA1 "));
    const uint8_t* mem = static_cast<const uint8_t*>(h.board().chip.bus().memory(0x08600100, 4));
    EXPECT_EQ(mem[0], 0xd4);
}

TEST(PeekPoke, RefusesBadRanges) {
    const char* peeks[] = {
        "address64=\"0xFFFFFFF0\" SizeInBytes=\"32\"",    // wraps
        "address64=\"0x4a3000\" SizeInBytes=\"4\"",       // a register block, not memory
        "address64=\"0x100000000\" SizeInBytes=\"4\"",    // beyond 32 bits
        "address64=\"0x08600000\" SizeInBytes=\"4097\"",  // beyond the peek bound
        "address64=\"0\" SizeInBytes=\"4\"",
        "address64=\"0x08600000\"",
    };
    for (const char* p : peeks) {
        harness h;
        const auto e = run(h, std::string("<peek ") + p + " />");
        EXPECT_THAT(harness::logs(e), ElementsAre("Invalid parameters")) << p;
        EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
    }
    harness h;
    auto e = run(h, "<poke address64=\"0x08600000\" SizeInBytes=\"9\" value=\"1\" />");
    EXPECT_THAT(harness::logs(e), ElementsAre("Cannot handle size in bytes greater than 8"));
    harness h2;
    e = run(h2, "<poke address64=\"0x4a3000\" SizeInBytes=\"4\" value=\"1\" />");
    EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
    EXPECT_EQ(harness::logs(e).at(0).rfind("Invalid parameters address ", 0), 0u);
}

TEST(Benchmark, TimesEachLength) {
    harness h;
    const auto e = run(h,
                       "<benchmark TestWritePerformance=\"1\" TestReadPerformance=\"1\" "
                       "TestDigestPerformance=\"1\" MinSizeInBytes=\"512\" "
                       "MaxSizeInBytes=\"2048\" Trials=\"2\" start_sector=\"100\" />");
    const auto logs = harness::logs(e);
    EXPECT_THAT(logs, Contains("Going to test writes for lengths 512 to 2048 for 2 trials. This "
                               "can take a while."));
    int writes = 0, reads = 0, hashes = 0;
    for (const std::string& l : logs) {
        writes += l.rfind("Writing ", 0) == 0;
        reads += l.rfind("Reading ", 0) == 0;
        hashes += l.rfind("Hashing ", 0) == 0;
    }
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(hashes, 3);
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK"));
    harness h2;
    h2.card().faults().fault_write_partition = 0;
    h2.card().faults().fault_write_sector = 100;
    EXPECT_THAT(
        harness::logs(run(h2, "<benchmark TestWritePerformance=\"1\" start_sector=\"100\" />")),
        Contains("Failure in write during perf testing"));
}

// Without a start sector the write test would time writes over the partition tables.
TEST(Benchmark, WriteTestWithoutStartSectorIsRefusedAndWritesNothing) {
    harness h;
    const bytes tables = pattern(64 * kSector, 8);
    fill_card(h, 0, tables);
    const auto e = run(h,
                       "<benchmark TestWritePerformance=\"1\" TestReadPerformance=\"1\" "
                       "MaxSizeInBytes=\"32768\" />");
    EXPECT_THAT(
        harness::logs(e),
        ElementsAre("TestWritePerformance needs start_sector: it overwrites the card there"));
    EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
    EXPECT_EQ(card_bytes(h, 0, 64), tables);
    // The read and digest tests touch nothing and need no start sector.
    harness h2;
    const auto reads =
        run(h2, "<benchmark TestReadPerformance=\"1\" TestDigestPerformance=\"1\" />");
    EXPECT_THAT(harness::responses(reads), ElementsAre("ACK"));
}

TEST(FirmwareWrite, StoresTheImageAndRaisesTheVersion) {
    harness h;
    const bytes image = pattern(2 * kSector, 4);
    h.push(prog_test::signed_table_for(
        {to_bytes(document("<firmwarewrite SECTOR_SIZE_IN_BYTES=\"512\" "
                           "num_partition_sectors=\"2\" />")),
         image}));
    h.push(to_bytes(
        document("<firmwarewrite SECTOR_SIZE_IN_BYTES=\"512\" num_partition_sectors=\"2\" />")));
    h.push(image);
    h.run_packets();
    const auto e = h.take_after_table();
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK/true", "ACK/false"));
    EXPECT_THAT(harness::logs(e), Contains("Bytes to read from channel: 1024"));
    EXPECT_THAT(harness::logs(e),
                Contains("FW Update Successful. FW Version updated from '0x1' to '0x2'"));
    EXPECT_EQ(h.card().firmware(), image);
}

TEST(FirmwareWrite, RefusesSizesBeforeRawMode) {
    struct size_case {
        const char* attrs;
        const char* log;
    } cases[] = {
        {"SECTOR_SIZE_IN_BYTES=\"512\" num_partition_sectors=\"0\"",
         "Firmware Binary must be non-zero in size. Check binary"},
        {"SECTOR_SIZE_IN_BYTES=\"512\" num_partition_sectors=\"33\"",
         "Bytes to read > buffer capacity of 16384bytes"},
        // 2^32 * 2^32 wraps to 0 in 64 bits.
        {"SECTOR_SIZE_IN_BYTES=\"4294967296\" num_partition_sectors=\"4294967296\"",
         "Bytes to read > buffer capacity of 16384bytes"},
    };
    for (const size_case& c : cases) {
        harness h;
        const auto e = run(h, std::string("<firmwarewrite ") + c.attrs + " />");
        EXPECT_THAT(harness::logs(e), Contains(c.log)) << c.attrs;
        EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("NAK")) << c.attrs;
        EXPECT_EQ(h.card().description().fw_version, 1u);
    }
}

}  // namespace
