// The USB bulk layer below the packet transport: one vendor interface with a bulk endpoint in
// each direction, polled (no interrupts). Completions run inside usb_bulk_poll.
#pragma once

#include <cstdint>

using usb_bulk_callback = void (*)(uint32_t bytes, int32_t error);

enum usb_bulk_error : int32_t {
    USB_BULK_OK = 0,
    USB_BULK_ERR_NO_DEVICE = 1,
    USB_BULK_ERR_BUSY = 2,        // a transfer in that direction is already outstanding
    USB_BULK_ERR_DISCONNECT = 3,  // the host went away; the transfer was cancelled
    USB_BULK_ERR_OVERFLOW = 4,    // the host sent more than the transfer's buffer takes
};

// Returns once the host has configured the device; false when there is no USB device.
bool usb_bulk_start();
// Start a transfer and return at once; the callback reports bytes and error later.
int32_t usb_bulk_rx(void* buffer, uint32_t length, usb_bulk_callback callback);
int32_t usb_bulk_tx(const void* buffer, uint32_t length, usb_bulk_callback callback);
// Runs the controller and calls completed transfers' callbacks.
void usb_bulk_poll();
// Whether the host expects a zero-length packet after a transfer of whole max-size packets.
void usb_bulk_set_zlp(bool host_expects_zlp);
