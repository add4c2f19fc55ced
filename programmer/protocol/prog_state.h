// The one record that the command protocol keeps from one packet to the next.
#pragma once

#include <cstdint>

#include "programmer/platform/boot_hooks.h"
#include "programmer/protocol/xml_reader.h"
#include "programmer/protocol/xml_writer.h"
#include "programmer/storage/prog_storage.h"

constexpr uint32_t kRxBufferSize = 16384;
constexpr uint32_t kXmlDocumentSize = 4096;
constexpr uint32_t kTxBufferSize = 4096;
constexpr uint64_t kMaxPayloadToTarget = 16384;  // also the default
constexpr uint32_t kDigestSize = 32;
constexpr uint32_t kDigestTableSlots = 256;
constexpr uint32_t kDigestTableSize = kDigestTableSlots * kDigestSize;
constexpr uint32_t kMsgRingEntries = 32;
constexpr uint32_t kMsgRingEntrySize = 32;

// Where the USB controller's transfers land: a 32 KB receive area (two ping-pong halves) and the
// 4 KB transmit buffer after it, clear of the image and of the digest table.
constexpr uint32_t kProtocolBufferBase = 0x210000;
constexpr uint32_t kProtocolRxArea = 2 * kRxBufferSize;
constexpr uint32_t kProtocolTxBase = kProtocolBufferBase + kProtocolRxArea;

struct prog_state_t {
    uint8_t* rx_buffer[2];
    char xml_document[kXmlDocumentSize];
    char* tx_buffer;
    xml_reader reader;
    xml_writer writer;
    int32_t transfer_error;
    uint64_t rx_bytes;
    uint8_t rx_done;
    uint8_t tx_done;
    uint64_t tx_bytes;
    uint64_t tx_total;
    uint64_t rx_total;
    uint64_t max_payload_to_target;
    uint64_t rx_error_count;
    uint64_t rx_packet_count;
    uint8_t rx_queued;
    uint32_t rx_index;
    uint8_t validation_mode;
    uint8_t table_authenticated;
    uint8_t digest_table[kDigestTableSize];
    uint64_t hashes_remaining;
    uint64_t hash_index;
    uint64_t table_slots;
    uint64_t hashes_per_table;
    uint64_t tables_accepted;
    uint8_t packet_digest[kDigestSize];
    char msg_ring[kMsgRingEntries][kMsgRingEntrySize];
    uint32_t msg_ring_index;
    uint32_t msg_ring_reserved;
    prog_storage storage;
    uint8_t skip_write;
    uint8_t always_validate;
    uint8_t verbose;
    uint32_t ack_every_num_packets;
};

extern prog_state_t prog_state;

// prog_state_init, prog_storage_init, prog_usb_start and prog_command_loop: boot_hooks.h.
int prog_read_xml_packet();
// The host went away or a new one took its place: validation and everything "configure" sets
// return to their defaults, so the next host's session owes nothing to the last one.
void prog_bus_reset();
bool xml_check_prolog();
