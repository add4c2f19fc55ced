// Test side of the data handler stand-in: what it answers, what it was sent, and packets from
// the "controller".
#pragma once

#include <cstdint>
#include <vector>

#include <hci/DataHandler.h>

namespace android {
namespace hardware {
namespace bluetooth {
namespace V1_0 {
namespace implementation {
namespace testing {

struct SentPacket {
    ProtocolType protocol;
    HciPacketType type;
    std::vector<uint8_t> bytes;
    bool operator==(const SentPacket&) const = default;
};

class DataHandlerControl {
  public:
    // Back to a handler that starts, with nothing recorded and nothing running.
    static void reset();
    // What the next Init calls give.
    static void setInitResult(bool started);
    // Calls the init callback of the protocol's last Init; false when there is none.
    static bool completeInit(ProtocolType type, bool success);
    // Hands a packet to the data callback of the protocol's last Init (also after CleanUp, as a
    // packet already on its way would be); false when there is none.
    static bool deliver(ProtocolType type, HciPacketType packetType, std::vector<uint8_t> bytes);
    static std::vector<SentPacket> sent();
    static int initCalls();
    static int cleanUpCalls(ProtocolType type);
    static bool running(ProtocolType type);
    // Waits (up to timeoutMs) until the protocol's Init was called at least n times.
    static bool waitForInit(int n, int timeoutMs);
    static bool waitForCleanUp(ProtocolType type, int n, int timeoutMs);
};

}  // namespace testing
}  // namespace implementation
}  // namespace V1_0
}  // namespace bluetooth
}  // namespace hardware
}  // namespace android
