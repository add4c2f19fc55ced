#include <cstring>

#include "programmer/protocol/testing/protocol_harness.h"
#include "programmer/protocol/validation.h"

// The stand-in for the signed-table check: a packet that starts with the marker is "signed" and
// its digest list follows the marker.
int validation_authenticate_table(const uint8_t* packet, uint64_t length, const uint8_t** digests,
                                  uint64_t* digests_length) {
    if (length < sizeof(prog_test::kTableMarker) ||
        memcmp(packet, prog_test::kTableMarker, sizeof(prog_test::kTableMarker)) != 0) {
        return 0;
    }
    *digests = packet + sizeof(prog_test::kTableMarker);
    *digests_length = length - sizeof(prog_test::kTableMarker);
    return 1;
}
