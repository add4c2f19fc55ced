// The bulk layer where no USB device-controller driver exists: there is no device to start and
// every transfer fails at once.
#include "programmer/usb/usb_bulk.h"

bool usb_bulk_start() {
    return false;
}
int32_t usb_bulk_rx(void*, uint32_t, usb_bulk_callback) {
    return USB_BULK_ERR_NO_DEVICE;
}
int32_t usb_bulk_tx(const void*, uint32_t, usb_bulk_callback) {
    return USB_BULK_ERR_NO_DEVICE;
}
void usb_bulk_poll() {}
void usb_bulk_set_zlp(bool) {}
