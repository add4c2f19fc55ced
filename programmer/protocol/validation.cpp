#include "programmer/protocol/validation.h"

#include <cstring>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/transport.h"
#include "programmer/security/bytes_equal.h"
#include "programmer/security/sha256.h"

namespace {

int reject_table() {
    prog_log("ERROR: Failed to authenticate Digital Signature");
    prog_log("Resetting validation state");
    prog_send_ack(NAK);
    validation_reset_and_announce();
    return TRANSPORT_REJECTED;
}

// A digest list that the slot rule cannot place, or that does not lie inside the packet, is
// refused like a bad signature.
bool table_placeable(const uint8_t* packet, uint64_t length, const uint8_t* digests,
                     uint64_t digests_length) {
    const prog_state_t& s = prog_state;
    if (digests == nullptr || digests < packet || digests_length == 0) {
        return false;
    }
    const uint64_t offset = static_cast<uint64_t>(digests - packet);
    if (offset > length || digests_length > length - offset) {
        return false;
    }
    const uint64_t n = digests_length / kDigestSize;
    return n > 0 && n <= s.table_slots && digests_length <= kDigestTableSize;
}

int accept_signed_table(uint8_t* packet, uint64_t length) {
    prog_state_t& s = prog_state;
    prog_log("Validation is enabled.");
    const uint8_t* digests = nullptr;
    uint64_t digests_length = 0;
    if (length > kSignedTableReadSize ||
        validation_authenticate_table(packet, length, &digests, &digests_length) != 1 ||
        !table_placeable(packet, length, digests, digests_length)) {
        return reject_table();
    }
    const uint64_t n = digests_length / kDigestSize;
    s.table_authenticated = 1;
    s.rx_packet_count = 0;
    s.hashes_remaining = n;
    s.hash_index = s.table_slots - n;
    memcpy(s.digest_table + s.hash_index * kDigestSize, digests, n * kDigestSize);
    prog_send_ack(ACK);
    return TRANSPORT_OK;
}

int reject_mismatch() {
    prog_state_t& s = prog_state;
    prog_log("ERROR: Hash value mismatch. Rejecting this packet.");
    prog_log_hex("Expected:      ", s.digest_table + s.hash_index * kDigestSize, kDigestSize);
    prog_log_hex("Found instead: ", s.packet_digest, kDigestSize);
    prog_log("(P%04d) (H%04d) Table %d", static_cast<int>(s.rx_packet_count - 1),
             static_cast<int>(s.hash_index), static_cast<int>(s.tables_accepted));
    prog_log("Resetting validation state.");
    prog_send_ack(NAK);
    validation_reset_and_announce();
    return TRANSPORT_REJECTED;
}

}  // namespace

void validation_reset() {
    prog_state_t& s = prog_state;
    s.tables_accepted = 0;
    s.hashes_remaining = 0;
    s.hash_index = 0;
    s.table_slots = kDigestTableSlots;
    s.hashes_per_table = kDigestTableSlots;
    s.rx_packet_count = 0;
    s.table_authenticated = 0;
}

void validation_reset_and_announce() {
    validation_reset();
    prog_log("Reset validation state. Expecting Digital signature");
}

int prog_validated_read(uint8_t** packet, uint64_t length, uint64_t* received, bool queue_only) {
    prog_state_t& s = prog_state;
    for (;;) {
        if (!s.table_authenticated) {
            uint8_t* table = nullptr;
            uint64_t table_length = 0;
            const int rc =
                prog_usb_read_queued(&table, kSignedTableReadSize, &table_length, queue_only);
            if (rc != TRANSPORT_OK) {
                validation_reset_and_announce();
                return rc;
            }
            if (queue_only) {
                return TRANSPORT_OK;
            }
            const int accepted = accept_signed_table(table, table_length);
            if (accepted != TRANSPORT_OK) {
                return accepted;
            }
            continue;
        }

        const bool next_table = s.hash_index == s.table_slots - 1;
        const uint64_t want = next_table ? s.hashes_per_table * kDigestSize : length;
        uint8_t* data = nullptr;
        uint64_t got = 0;
        const int rc = prog_usb_read_queued(&data, want, &got, queue_only);
        if (rc != TRANSPORT_OK) {
            validation_reset_and_announce();
            return rc;
        }
        if (queue_only) {
            return TRANSPORT_OK;
        }
        if (s.hashes_remaining == 0) {
            prog_log("No more hashes to validate against");
            prog_send_ack(NAK);
            validation_reset_and_announce();
            return TRANSPORT_REJECTED;
        }
        sha256_digest(data, static_cast<uint32_t>(got), s.packet_digest);
        if (!sec_bytes_equal(s.packet_digest, s.digest_table + s.hash_index * kDigestSize,
                             kDigestSize)) {
            return reject_mismatch();
        }
        s.hashes_remaining -= 1;
        if (next_table) {
            const uint64_t copied = got < kDigestTableSize ? got : kDigestTableSize;
            memcpy(s.digest_table, data, copied);
            s.hash_index = 0;
            s.hashes_remaining = copied / kDigestSize;
            s.table_slots = s.hashes_per_table;
            if (s.hashes_remaining < 2) {
                msg_ring_printf("read hashes %d", static_cast<int>(s.hashes_remaining));
            }
            s.tables_accepted += 1;
            prog_send_ack(ACK);
            continue;
        }
        s.hash_index += 1;
        *packet = data;
        *received = got;
        return TRANSPORT_OK;
    }
}
