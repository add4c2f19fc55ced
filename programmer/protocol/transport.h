// The protocol's two primitives over the USB bulk layer: receive the next packet into one of two
// ping-pong buffers, and send a buffer. Reads go through validation mode.
#pragma once

#include <cstdint>

enum transport_result : int {
    TRANSPORT_OK = 0,
    TRANSPORT_USB_ERROR = 2,  // transfer error, or a packet beyond the negotiated size
    TRANSPORT_REJECTED = 4,   // validation mode refused the packet
};

// The packet stays valid until the second read after this one.
int prog_transport_read(uint8_t** packet, uint64_t length, uint64_t* received);
int prog_transport_prequeue(uint64_t length);

int prog_usb_read_queued(uint8_t** packet, uint64_t length, uint64_t* received, bool queue_only);
int prog_usb_write(const void* bytes, uint64_t length);

void prog_usb_read_complete(uint32_t bytes, int32_t error);
void prog_usb_write_complete(uint32_t bytes, int32_t error);
