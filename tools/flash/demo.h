// The demo session: a fresh emulated card, the sample GPT disk flashed with authentication on,
// the GPT CRCs patched on the device, every partition verified by digest, the bootable drive
// set and the device reset; then a second session finds it ready and powers it off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flash {

struct DemoOptions {
    std::string workdir;
    std::string device;  // the flash_programmer executable
    std::string key;     // signing key and certificate chain, attestation first
    std::vector<std::string> certs;
    std::string fuses;      // fuse file carrying the authority's root hash
    uint64_t bootable = 1;  // physical partition made the boot partition
};

int run_demo(const DemoOptions& options);

}  // namespace flash
