// "program": raw-mode data in chunks, written to the card, with read-back, acknowledgements and
// the refusals before raw mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"

namespace {

using prog_test::bytes;
using prog_test::document;
using prog_test::element;
using prog_test::harness;
using prog_test::to_bytes;
using ::testing::Contains;
using ::testing::ElementsAre;

constexpr size_t kSector = 512;

bytes pattern(size_t sectors, uint8_t seed) {
    bytes b(sectors * kSector);
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 7 + i / 512);
    }
    return b;
}

// A session: configure with a payload of `chunk_sectors`, the program element, then the data in
// the chunks the device asks for.
struct program_session {
    std::string configure_attrs;
    std::string program_attrs;
    bytes data;
    size_t chunk_sectors = 2;

    std::vector<bytes> packets() const {
        std::vector<bytes> p;
        p.push_back(to_bytes(document("<configure MaxPayloadSizeToTargetInBytes=\"" +
                                      std::to_string(chunk_sectors * kSector) + "\" " +
                                      configure_attrs + " />")));
        p.push_back(to_bytes(document("<program " + program_attrs + " />")));
        for (size_t at = 0; at < data.size(); at += chunk_sectors * kSector) {
            const size_t n = std::min(chunk_sectors * kSector, data.size() - at);
            p.emplace_back(data.begin() + at, data.begin() + at + n);
        }
        return p;
    }
};

// Everything after the configure's response.
std::vector<element> run(harness& h, const program_session& s) {
    h.push_session(s.packets());
    h.run_packets();
    std::vector<element> e = h.take_after_table();
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].kind == "response") {
            e.erase(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return e;
        }
    }
    ADD_FAILURE() << "no configure response";
    return e;
}

bytes card_sectors(harness& h, uint32_t partition, uint32_t start, uint32_t count) {
    bytes out(count * kSector);
    EXPECT_EQ(h.card().read(partition, start, count, out.data()), 0);
    return out;
}

TEST(Program, WritesEveryChunkWhereTheHostSaid) {
    harness h;
    program_session s;
    s.program_attrs =
        "SECTOR_SIZE_IN_BYTES=\"512\" num_partition_sectors=\"5\" physical_partition_number=\"0\" "
        "start_sector=\"10\"";
    s.data = pattern(5, 1);
    const auto e = run(h, s);
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK/true", "ACK/false"));
    EXPECT_THAT(harness::logs(e), ElementsAre("start 10, num 5", "Finished sector address 15"));
    EXPECT_EQ(card_sectors(h, 0, 10, 5), s.data);
    EXPECT_EQ(card_sectors(h, 0, 15, 1), bytes(kSector, 0));
    EXPECT_EQ(e[1].raw,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data><response value=\"ACK\" "
              "rawmode=\"true\" /></data>");
}

TEST(Program, ZeroSectorsStillSwitchesRawModeOnAndOff) {
    harness h;
    program_session s;
    s.program_attrs =
        "num_partition_sectors=\"0\" physical_partition_number=\"0\" start_sector=\"7\"";
    const auto e = run(h, s);
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK/true", "ACK/false"));
    EXPECT_THAT(harness::logs(e), ElementsAre("start 7, num 0", "Finished sector address 7"));
}

TEST(Program, BackupTablePositionFromTheEndOfTheDisk) {
    harness h;  // 1000-sector user area
    program_session s;
    s.program_attrs =
        "num_partition_sectors=\"33\" physical_partition_number=\"0\" "
        "start_sector=\"NUM_DISK_SECTORS-33.\"";
    s.chunk_sectors = 32;
    s.data = pattern(33, 9);
    const auto e = run(h, s);
    EXPECT_THAT(harness::logs(e), Contains("start 967, num 33"));
    EXPECT_EQ(card_sectors(h, 0, 967, 33), s.data);
}

struct refusal_case {
    const char* name;
    std::string attrs;
    std::string log;
    size_t chunk_sectors;
};

class ProgramRefusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(ProgramRefusal, AnswersNakBeforeRawMode) {
    harness h;
    program_session s;
    s.program_attrs = GetParam().attrs;
    s.chunk_sectors = GetParam().chunk_sectors;
    const auto e = run(h, s);
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("NAK"));
    if (!GetParam().log.empty()) {
        EXPECT_THAT(harness::logs(e), Contains(GetParam().log));
    }
    EXPECT_EQ(card_sectors(h, 0, 0, 4), bytes(4 * kSector, 0));
}

const std::string kP0 = " physical_partition_number=\"0\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRefusal,
    ::testing::Values(
        refusal_case{"count_beyond_partition",
                     "start_sector=\"0\" num_partition_sectors=\"NUM_DISK_SECTORS+1\"" + kP0,
                     "Parsed value exceeds size of partition in sectors", 2},
        // The start and the count each fit the partition of 1000 sectors, their sum does not.
        refusal_case{"range_beyond_partition",
                     "start_sector=\"990\" num_partition_sectors=\"11\"" + kP0,
                     "Range start 990, num 11 exceeds partition size of 1000 sectors", 2},
        refusal_case{"range_from_the_last_sector",
                     "start_sector=\"NUM_DISK_SECTORS\" num_partition_sectors=\"1\"" + kP0,
                     "Range start 1000, num 1 exceeds partition size of 1000 sectors", 2},
        refusal_case{
            "sector_size_mismatch",
            "SECTOR_SIZE_IN_BYTES=\"4096\" start_sector=\"0\" num_partition_sectors=\"1\"" + kP0,
            "Sector size in XML 4096 does not match disk sector size 512", 8},
        refusal_case{
            "replay_protected",
            "start_sector=\"0\" num_partition_sectors=\"1\" physical_partition_number=\"3\"",
            "Invalid physical partition 3", 2},
        refusal_case{"partition_256_is_not_0",
                     "start_sector=\"0\" num_partition_sectors=\"1\" "
                     "physical_partition_number=\"256\"",
                     "Invalid physical partition 256", 2},
        refusal_case{
            "absent_gp_partition",
            "start_sector=\"0\" num_partition_sectors=\"1\" physical_partition_number=\"7\"",
            "Invalid physical partition 7", 2},
        refusal_case{"ambiguous_grouping",
                     "start_sector=\"10-4-3\" num_partition_sectors=\"1\"" + kP0,
                     "Failed to parse start sector", 2},
        refusal_case{"bad_count", "start_sector=\"0\" num_partition_sectors=\"(1\"" + kP0,
                     "Failed to parse num_partition_sectors", 2},
        refusal_case{
            "bad_partition_number",
            "start_sector=\"0\" num_partition_sectors=\"1\" physical_partition_number=\"x\"",
            "Failed to get physical partition number", 2},
        refusal_case{
            "bad_sector_size",
            "SECTOR_SIZE_IN_BYTES=\"5l2\" start_sector=\"0\" num_partition_sectors=\"1\"" + kP0,
            "Failed to get sector size", 2}),
    [](const ::testing::TestParamInfo<refusal_case>& info) { return info.param.name; });

TEST(Program, RangeEndingAtThePartitionsLastSectorIsWritten) {
    harness h;
    program_session s;
    s.program_attrs = "start_sector=\"996\" num_partition_sectors=\"4\"" + kP0;
    s.data = pattern(4, 9);
    const auto e = run(h, s);
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK/true", "ACK/false"));
    EXPECT_EQ(card_sectors(h, 0, 996, 4), s.data);
}

TEST(Program, PayloadSmallerThanASectorIsRefusedInsteadOfLooping) {
    harness h;
    const auto configure =
        to_bytes(document("<configure MaxPayloadSizeToTargetInBytes=\"256\" />"));
    const auto program =
        to_bytes(document("<program start_sector=\"0\" num_partition_sectors=\"1\"" + kP0 + " />"));
    h.push_session({configure, program});
    h.run_packets();
    const auto e = h.take_after_table();
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK", "NAK"));
    EXPECT_THAT(harness::logs(e), Contains("Payload size 256 is smaller than sector size 512"));
}

TEST(Program, WithoutPartitionNumberThereIsNoResponseAndTheDocumentEnds) {
    harness h;
    h.push_session(
        {to_bytes(document("<program start_sector=\"0\" num_partition_sectors=\"1\" "
                           "/><nop />"))});
    h.run_packets();
    EXPECT_TRUE(h.take_after_table().empty());
}

TEST(Program, IntermediateAcknowledgementsEveryNthChunk) {
    harness h;
    program_session s;
    s.configure_attrs = "AckRawDataEveryNumPackets=\"2\"";
    s.program_attrs = "start_sector=\"0\" num_partition_sectors=\"10\"" + kP0;
    s.data = pattern(10, 3);
    const auto e = run(h, s);
    EXPECT_THAT(harness::responses_with_rawmode(e),
                ElementsAre("ACK/true", "ACK", "ACK", "ACK/false"));
    // The intermediate ones follow chunks 2 and 4 and carry no attributes.
    EXPECT_EQ(e[2].raw,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><data><response "
              "value=\"ACK\" /></data>");
}

TEST(Program, WriteFailureStillReceivesTheRestAndEndsInNak) {
    harness h;
    h.card().faults().fault_write_partition = 0;
    h.card().faults().fault_write_sector = 4;  // chunk 3 of 5
    program_session s;
    s.configure_attrs = "AckRawDataEveryNumPackets=\"1\"";
    s.program_attrs = "start_sector=\"0\" num_partition_sectors=\"10\"" + kP0;
    s.data = pattern(10, 5);
    const auto e = run(h, s);
    EXPECT_THAT(harness::responses_with_rawmode(e),
                ElementsAre("ACK/true", "ACK", "ACK", "NAK", "NAK", "NAK", "NAK/false"));
    EXPECT_THAT(harness::logs(e), Contains("Write failed Sector 4, Errno 4"));
    EXPECT_THAT(harness::logs(e), Contains("Finished sector address 4"));
    EXPECT_EQ(card_sectors(h, 0, 0, 4), bytes(s.data.begin(), s.data.begin() + 4 * kSector));
    EXPECT_EQ(card_sectors(h, 0, 4, 6), bytes(6 * kSector, 0));
    EXPECT_EQ(h.host().pending(), 0u);  // every chunk was taken
}

TEST(Program, ReadBackVerifyCatchesACardThatCorruptsWhatItStores) {
    harness h;
    h.card().faults().corrupt_writes = true;
    program_session s;
    s.program_attrs = "start_sector=\"0\" num_partition_sectors=\"4\"" + kP0;
    s.data = pattern(4, 7);
    const auto e = run(h, s);
    EXPECT_THAT(harness::logs(e), Contains("Read back verify failed at sector 0,num sectors 2"));
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK/true", "NAK/false"));
}

TEST(Program, OnlyTheFirstChunkIsVerifiedUnlessAskedForAll) {
    harness h;
    h.card().faults().fault_read_partition = 0;
    h.card().faults().fault_read_sector = 3;  // the second chunk
    program_session s;
    s.program_attrs = "start_sector=\"0\" num_partition_sectors=\"4\"" + kP0;
    s.data = pattern(4, 7);
    EXPECT_THAT(harness::responses_with_rawmode(run(h, s)), ElementsAre("ACK/true", "ACK/false"));

    harness h2;
    h2.card().faults().fault_read_partition = 0;
    h2.card().faults().fault_read_sector = 3;
    s.program_attrs += " read_back_verify=\"1\"";
    const auto e = run(h2, s);
    // A read-back that fails is a failed verification.
    EXPECT_THAT(harness::logs(e), Contains("Read back verify failed at sector 2,num sectors 2"));
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK/true", "NAK/false"));
}

TEST(Program, SkipWriteReceivesAndCountsButWritesNothing) {
    harness h;
    program_session s;
    s.configure_attrs = "SkipWrite=\"1\"";
    s.program_attrs = "start_sector=\"0\" num_partition_sectors=\"3\"" + kP0;
    s.data = pattern(3, 2);
    const auto e = run(h, s);
    EXPECT_THAT(harness::logs(e), Contains("Finished sector address 3"));
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK/true", "ACK/false"));
    EXPECT_EQ(card_sectors(h, 0, 0, 3), bytes(3 * kSector, 0));
}

TEST(Program, VerboseReportsProgress) {
    harness h;
    program_session s;
    s.configure_attrs = "Verbose=\"1\"";
    s.program_attrs = "start_sector=\"0\" num_partition_sectors=\"3\"" + kP0;
    s.data = pattern(3, 2);
    const auto logs = harness::logs(run(h, s));
    EXPECT_THAT(logs, Contains("1024 bytes received, 1 sectors more to go"));
    EXPECT_THAT(logs, Contains("512 bytes received, 0 sectors more to go"));
}

TEST(Program, TamperedChunkEndsTheCommandWithoutWritingIt) {
    harness h;
    program_session s;
    s.program_attrs = "start_sector=\"0\" num_partition_sectors=\"4\"" + kP0;
    s.data = pattern(4, 1);
    auto packets = s.packets();
    h.push(prog_test::signed_table_for(packets));
    packets[3][100] ^= 1;  // the second chunk
    for (const bytes& p : packets) {
        h.push(p);
    }
    h.run_packets();
    const auto e = h.take_after_table();
    const auto logs = harness::logs(e);
    EXPECT_THAT(logs, Contains("ERROR: Hash value mismatch. Rejecting this packet."));
    EXPECT_THAT(logs, Contains("Encountered RAW data transport error in validation mode."));
    EXPECT_EQ(card_sectors(h, 0, 0, 2), bytes(s.data.begin(), s.data.begin() + 2 * kSector));
    EXPECT_EQ(card_sectors(h, 0, 2, 2), bytes(2 * kSector, 0));
}

TEST(Program, ChunkOneByteLongerThanHashedIsRefusedAndNotWritten) {
    harness h;
    program_session s;
    s.program_attrs = "start_sector=\"0\" num_partition_sectors=\"3\"" + kP0 + " /><nop";
    s.data = pattern(3, 6);
    auto packets = s.packets();
    h.push(prog_test::signed_table_for(packets));
    // The last chunk, shorter than the payload size: one more byte still fits a packet.
    packets[3].push_back(0);
    for (const bytes& p : packets) {
        h.push(p);
    }
    h.run_packets();
    const auto e = h.take_after_table();
    const auto logs = harness::logs(e);
    EXPECT_THAT(logs, Contains("ERROR: Hash value mismatch. Rejecting this packet."));
    EXPECT_THAT(logs, Contains("(P0003) (H0254) Table 0"));
    // NAK of the refusal; the nop after the program in the same document never runs.
    EXPECT_THAT(harness::responses_with_rawmode(e), ElementsAre("ACK", "ACK/true", "NAK"));
    EXPECT_EQ(card_sectors(h, 0, 2, 1), bytes(kSector, 0));
}

TEST(Program, ChainedTableMidStream) {
    harness h;
    program_session s;
    // A chained table is one read: with a smaller payload the tables must shrink with it.
    s.configure_attrs = "MaxDigestTableSizeInBytes=\"1024\"";
    s.program_attrs = "start_sector=\"0\" num_partition_sectors=\"6\"" + kP0;
    s.data = pattern(6, 4);
    const auto packets = s.packets();  // configure, program, 3 chunks
    // The signed table covers configure, program and the first chunk; a chained table the rest.
    std::vector<bytes> rest(packets.begin() + 3, packets.end());
    std::vector<bytes> digests;
    for (const bytes& p : rest) {
        digests.push_back(prog_test::digest_of(p));
    }
    while (digests.size() < 32) {
        digests.push_back(bytes(32, 0));
    }
    const bytes chain = prog_test::chained_table(digests);
    h.push(
        prog_test::signed_table({prog_test::digest_of(packets[0]), prog_test::digest_of(packets[1]),
                                 prog_test::digest_of(packets[2]), prog_test::digest_of(chain)}));
    h.push(packets[0]);
    h.push(packets[1]);
    h.push(packets[2]);
    h.push(chain);
    for (const bytes& p : rest) {
        h.push(p);
    }
    h.run_packets();
    const auto e = h.take_after_table();
    EXPECT_THAT(harness::responses_with_rawmode(e),
                ElementsAre("ACK", "ACK/true", "ACK", "ACK/false"));
    EXPECT_EQ(card_sectors(h, 0, 0, 6), s.data);
}

}  // namespace
