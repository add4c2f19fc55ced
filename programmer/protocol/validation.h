// Validation mode: the host's first packet is a signed table of SHA-256 digests; every later
// packet must hash to the next digest, and each table's last digest is that of the next table.
#pragma once

#include <cstdint>

constexpr uint64_t kSignedTableReadSize = 12288;  // also the largest signed table taken

// 0 with an accepted packet, the transport's code on a transport error, 4 when rejected.
int prog_validated_read(uint8_t** packet, uint64_t length, uint64_t* received, bool queue_only);
void validation_reset();
void validation_reset_and_announce();

// The signed-table check that validation mode relies on: 1 when the packet is authentic, with
// the position and length of its digest list inside it.
int validation_authenticate_table(const uint8_t* packet, uint64_t length, const uint8_t** digests,
                                  uint64_t* digests_length);
