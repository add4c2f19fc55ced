// Validation mode's state machine: signed and chained tables, the slot rule, and every rejection.
#include "programmer/protocol/validation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"

namespace {

using prog_test::bytes;
using prog_test::chained_table;
using prog_test::digest_of;
using prog_test::document;
using prog_test::harness;
using prog_test::signed_table;
using prog_test::to_bytes;
using ::testing::ElementsAre;

bytes nop_doc(int i) {
    return to_bytes(document("<nop n=\"" + std::to_string(i) + "\"/>"));
}

std::string hex(const bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (uint8_t x : b) {
        out += d[x >> 4];
        out += d[x & 15];
    }
    return out;
}

// A chained table of `slots` digests: the data packets first, then the next table's digest.
bytes chain_of(const std::vector<bytes>& packets, size_t slots, const bytes* next = nullptr) {
    std::vector<bytes> digests;
    for (const bytes& p : packets) {
        digests.push_back(digest_of(p));
    }
    while (digests.size() < slots - 1) {
        digests.push_back(bytes(32, 0));
    }
    digests.push_back(next != nullptr ? digest_of(*next) : bytes(32, 0));
    return chained_table(digests);
}

const std::string kReset = "Reset validation state. Expecting Digital signature";

TEST(Validation, SignedTableFillsTheLastSlotsAndChainsToAFullTable) {
    harness h;
    const bytes p1 = nop_doc(1), p2 = nop_doc(2), p3 = nop_doc(3);
    const bytes chain = chain_of({p3}, 256);
    ASSERT_EQ(chain.size(), 8192u);
    h.push(signed_table({digest_of(p1), digest_of(p2), digest_of(chain)}));
    h.push(p1);
    h.push(p2);
    h.push(chain);
    h.push(p3);
    h.run_packets();
    EXPECT_THAT(harness::responses(h.take()), ElementsAre("ACK", "ACK", "ACK", "ACK", "ACK"));
    EXPECT_EQ(prog_state.tables_accepted, 1u);
    EXPECT_EQ(prog_state.hash_index, 1u);
    EXPECT_EQ(prog_state.table_slots, 256u);
    EXPECT_EQ(prog_state.hashes_remaining, 255u);
}

TEST(Validation, ConfigureSetsTheSizeOfTheNextChainedTable) {
    harness h;
    const bytes configure = to_bytes(document("<configure MaxDigestTableSizeInBytes=\"1024\" />"));
    const bytes p1 = nop_doc(1);
    const bytes second = chain_of({}, 32);
    const bytes first = chain_of({p1}, 32, &second);
    ASSERT_EQ(first.size(), 1024u);
    h.push(signed_table({digest_of(configure), digest_of(first)}));
    h.push(configure);
    h.push(first);
    h.push(p1);
    h.run_packets();
    EXPECT_EQ(prog_state.table_slots, 32u);
    EXPECT_EQ(prog_state.hashes_per_table, 32u);
    EXPECT_EQ(prog_state.hash_index, 1u);
    EXPECT_THAT(harness::responses(h.take()), ElementsAre("ACK", "ACK", "ACK", "ACK"));
}

TEST(Validation, OneDigestMeansTheNextPacketIsAChainedTable) {
    harness h;
    const bytes p1 = nop_doc(1);
    const bytes chain = chain_of({p1}, 256);
    h.push(signed_table({digest_of(chain)}));
    h.push(chain);
    h.push(p1);
    h.run_packets();
    EXPECT_THAT(harness::responses(h.take()), ElementsAre("ACK", "ACK", "ACK"));
}

TEST(Validation, ShortChainedTableRunsOutOfHashes) {
    harness h;
    const bytes p1 = nop_doc(1), p2 = nop_doc(2);
    const bytes chain = chained_table({digest_of(p1)});  // 1 digest of 256 slots
    h.push(signed_table({digest_of(chain)}));
    h.push(chain);
    h.push(p1);
    h.push(p2);
    h.run_packets();
    const auto e = h.take();
    EXPECT_THAT(harness::logs(e), ::testing::IsSupersetOf(
                                      {std::string("No more hashes to validate against"), kReset}));
    EXPECT_THAT(harness::responses(e), ElementsAre("ACK", "ACK", "ACK", "NAK"));
    EXPECT_FALSE(prog_state.table_authenticated);
}

TEST(Validation, PacketOneByteLongerThanHashedIsRejectedWithTheMismatchLogs) {
    harness h;
    const bytes good = nop_doc(1);
    bytes longer = good;
    longer.push_back(' ');
    h.push(prog_test::signed_table_for({good}));
    h.push(longer);
    h.run_packets();
    const auto e = h.take_after_table();
    EXPECT_THAT(harness::logs(e),
                ElementsAre("ERROR: Hash value mismatch. Rejecting this packet.",
                            "Expected:      " + hex(digest_of(good)),
                            "Found instead: " + hex(digest_of(longer)), "(P0000) (H0254) Table 0",
                            "Resetting validation state.", kReset));
    EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
    EXPECT_FALSE(prog_state.table_authenticated);
    EXPECT_EQ(prog_state.hash_index, 0u);
}

TEST(Validation, UnsignedFirstPacketIsRefusedAndANewTableIsAcceptedAfter) {
    harness h;
    const bytes nop = nop_doc(1);
    h.push(nop);
    h.push_session({nop});
    h.run_packets();
    const auto e = h.take();
    ASSERT_GE(e.size(), 6u);
    EXPECT_EQ(e[0].attr("value"), "Validation is enabled.");
    EXPECT_EQ(e[1].attr("value"), "ERROR: Failed to authenticate Digital Signature");
    EXPECT_EQ(e[2].attr("value"), "Resetting validation state");
    EXPECT_EQ(e[3].kind, "response");
    EXPECT_EQ(e[3].attr("value"), "NAK");
    EXPECT_EQ(e[4].attr("value"), kReset);
    EXPECT_THAT(harness::responses(e), ElementsAre("NAK", "ACK", "ACK"));
}

TEST(Validation, TableThatTheSlotRuleCannotPlaceIsRefused) {
    harness h;
    std::vector<bytes> digests(257, bytes(32, 1));
    h.push(signed_table(digests));
    h.run_packets();
    const auto e = h.take();
    EXPECT_THAT(harness::logs(e),
                ::testing::Contains("ERROR: Failed to authenticate Digital Signature"));
    EXPECT_THAT(harness::responses(e), ElementsAre("NAK"));
}

TEST(Validation, SignedTableIsReadWithItsOwnLengthEvenAfterConfigureLoweredThePayload) {
    harness h;
    prog_state.max_payload_to_target = 512;
    // The whole table arrives in one read of 12288 bytes, which exceeds the payload size.
    h.push(signed_table(std::vector<bytes>(30, bytes(32, 1))));
    h.run_packets();
    EXPECT_THAT(harness::logs(h.take()), ElementsAre(kReset));
}

TEST(Validation, SignedTableLongerThan12288BytesIsRefused) {
    harness h;
    bytes table = signed_table(std::vector<bytes>(200, bytes(32, 1)));
    table.resize(kSignedTableReadSize + 1, 0);
    h.push(table);
    h.run_packets();
    EXPECT_THAT(harness::logs(h.take()),
                ::testing::Contains("ERROR: Failed to authenticate Digital Signature"));
}

TEST(Validation, TransportErrorResetsTheState) {
    harness h;
    const bytes p1 = nop_doc(1);
    h.push(prog_test::signed_table_for({p1}));
    h.host().push_disconnect();
    h.run_packets();
    EXPECT_THAT(harness::logs(h.take_after_table()), ElementsAre(kReset));
    EXPECT_FALSE(prog_state.table_authenticated);
}

TEST(Validation, PacketCountRestartsWithEverySignedTable) {
    harness h;
    h.push_session({nop_doc(1), nop_doc(2)});
    h.run_packets();
    EXPECT_EQ(prog_state.rx_packet_count, 2u);
}

}  // namespace
