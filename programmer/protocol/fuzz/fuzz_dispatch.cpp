// Whole command documents through the packet reader and dispatcher, on the emulated card.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static prog_test::harness* h = new prog_test::harness();
    // Each input starts from a fresh protocol state over the same small card.
    h->restart();
    const std::vector<uint8_t> doc(data, data + size);
    // The document, then raw data of up to a few sectors in case it asked for some.
    std::vector<uint8_t> chunk(1024, 0xa5);
    h->push_session({doc, chunk, chunk, chunk});
    h->run_packets();
    return 0;
}
