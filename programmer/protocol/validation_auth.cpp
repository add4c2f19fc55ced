// Validation mode's signed-table check: the hash-segment authentication of the security library.
#include "programmer/protocol/validation.h"
#include "programmer/security/boot_auth.h"

int validation_authenticate_table(const uint8_t* packet, uint64_t length, const uint8_t** digests,
                                  uint64_t* digests_length) {
    return boot_auth_hash_segment(packet, 0, static_cast<uint32_t>(length),
                                  static_cast<uint32_t>(length >> 32), digests, digests_length) == 1
               ? 1
               : 0;
}
