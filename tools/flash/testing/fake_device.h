// A scripted stand-in for the programmer, for testing the tool without the emulated chip: it
// speaks the link framing on one end of a socketpair and follows the device's rules for
// validation (signed and chained digest tables), "configure", "program" (chunks, intermediate
// responses, write failures), "read", "getsha256digest", "patch", "power" and a few more,
// over a card held in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/flash/table_signer.h"

namespace flash::testing {

struct FakeDeviceConfig {
    uint64_t disk_sectors = 8192;
    Digest root_hash{};  // the fused root of trust
    uint64_t hw_id = 0;  // the device's expected hardware identity
    bool auth_enabled = true;
    long fail_write_at_chunk = -1;  // the card refuses this chunk of every program (0-based)
    bool corrupt_storage = false;   // the card flips a bit of everything it stores
};

class FakeDevice {
  public:
    explicit FakeDevice(FakeDeviceConfig config);
    ~FakeDevice();

    // The host's end of the link; the device serves the other end on its own thread.
    int host_fd();
    void join();

    std::vector<uint8_t> disk() const;
    std::vector<std::string> logs() const;  // every log element sent, in order
    size_t resets() const { return resets_; }
    size_t packets() const { return packets_; }

  private:
    void serve();
    struct Impl;
    Impl* impl_;
    FakeDeviceConfig config_;
    int fds_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::atomic<size_t> resets_{0};
    std::atomic<size_t> packets_{0};
};

}  // namespace flash::testing
