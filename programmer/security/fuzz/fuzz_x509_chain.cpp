// Certificate chains as the parser meets them: any bytes, with and without several roots.
#include <cstddef>
#include <cstdint>

#include "programmer/security/x509.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks the root selection: low nibble the index, high nibble the count.
    const uint32_t select = data[0] & 0xF;
    const uint32_t roots = data[0] >> 4;
    x509_chain chain;
    secboot_attest_fields attest;
    const uint32_t len = static_cast<uint32_t>(size - 1);
    if (x509_parse_chain(data + 1, len, &chain, &attest, 0, 0, 0) == 0) {
        x509_check_chain(&chain, x509_ku_digital_signature);
    }
    if (roots != 0 && x509_parse_chain(data + 1, len, &chain, &attest, 1, select, roots) == 0) {
        x509_check_chain(&chain, x509_ku_digital_signature);
    }
    return 0;
}
