// The vendor Bluetooth HCI data handler, which carries the packets of several protocols (Bluetooth,
// FM, ANT) over the one controller transport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <hidl/HidlSupport.h>

namespace android {
namespace hardware {
namespace bluetooth {
namespace V1_0 {
namespace implementation {

enum ProtocolType { TYPE_BT = 0, TYPE_FM = 1, TYPE_ANT = 2 };

enum HciPacketType : uint8_t {
    HCI_PACKET_TYPE_UNKNOWN = 0,
    HCI_PACKET_TYPE_COMMAND = 1,
    HCI_PACKET_TYPE_ACL_DATA = 2,
    HCI_PACKET_TYPE_SCO_DATA = 3,
    HCI_PACKET_TYPE_EVENT = 4,
    HCI_PACKET_TYPE_ANT_CTRL = 12,
    HCI_PACKET_TYPE_ANT_DATA = 14,
};

// Told once whether the transport came up for the protocol.
using InitializeCallback = std::function<void(bool success)>;
// Each packet that arrives for the protocol, on the handler's own thread.
using DataReadCallback = std::function<void(HciPacketType type, const hidl_vec<uint8_t>* packet)>;

class DataHandler {
  public:
    // Starts the transport for the protocol: true when started (the init callback then tells
    // whether the controller came up).
    static bool Init(ProtocolType type, InitializeCallback init_cb, DataReadCallback data_read_cb);
    static void CleanUp(ProtocolType type);
    // The running handler, or null.
    static DataHandler* Get();

    // Sends one packet of the protocol; gives the bytes sent.
    size_t SendData(ProtocolType type, HciPacketType packet_type, const uint8_t* data,
                    size_t length);
};

}  // namespace implementation
}  // namespace V1_0
}  // namespace bluetooth
}  // namespace hardware
}  // namespace android
