// The bulk layer's host body: transfers of the device go over the attached host port. One host
// message is one transfer: a message longer than the device's read fails that read and is
// dropped whole, so no message ever becomes two packets.
#include <cstring>
#include <vector>

#include "programmer/sim/usb_link/usb_link.h"
#include "programmer/usb/usb_bulk.h"

namespace {

struct transfer {
    bool active = false;
    uint8_t* rx_buffer = nullptr;
    const uint8_t* tx_bytes = nullptr;
    uint32_t length = 0;
    usb_bulk_callback callback = nullptr;
};

sim::usb_host_port* g_port = nullptr;
transfer g_rx;
transfer g_tx;
std::vector<uint8_t> g_message;  // the host's transfer being delivered
bool g_zlp = true;

void complete(transfer* t, uint32_t bytes, int32_t error) {
    const usb_bulk_callback cb = t->callback;
    t->active = false;
    if (cb != nullptr) {
        cb(bytes, error);
    }
}

// The host went away or was replaced: like a bus reset, it cancels every transfer in flight in
// both directions, so nothing queued for the old host is filled by the next one, and the next
// host starts with the bulk layer's defaults.
void host_lost() {
    g_zlp = true;
    if (g_tx.active) {
        complete(&g_tx, 0, USB_BULK_ERR_DISCONNECT);
    }
    if (g_rx.active) {
        complete(&g_rx, 0, USB_BULK_ERR_DISCONNECT);
    }
}

}  // namespace

namespace sim {

void usb_link_attach(usb_host_port* port) {
    g_port = port;
    g_rx = transfer{};
    g_tx = transfer{};
    g_zlp = true;
}

usb_host_port* usb_link_current() {
    return g_port;
}
bool usb_link_zlp_enabled() {
    return g_zlp;
}

}  // namespace sim

bool usb_bulk_start() {
    if (g_port == nullptr) {
        return false;
    }
    g_port->wait_connected();
    return true;
}

int32_t usb_bulk_rx(void* buffer, uint32_t length, usb_bulk_callback callback) {
    if (g_port == nullptr) {
        return USB_BULK_ERR_NO_DEVICE;
    }
    if (g_rx.active) {
        return USB_BULK_ERR_BUSY;
    }
    g_rx = transfer{true, static_cast<uint8_t*>(buffer), nullptr, length, callback};
    return USB_BULK_OK;
}

int32_t usb_bulk_tx(const void* buffer, uint32_t length, usb_bulk_callback callback) {
    if (g_port == nullptr) {
        return USB_BULK_ERR_NO_DEVICE;
    }
    if (g_tx.active) {
        return USB_BULK_ERR_BUSY;
    }
    g_tx = transfer{true, nullptr, static_cast<const uint8_t*>(buffer), length, callback};
    return USB_BULK_OK;
}

void usb_bulk_poll() {
    if (g_port == nullptr) {
        return;
    }
    // A waiting write never queues behind a read that waits for the host.
    if (g_tx.active) {
        if (g_port->send(g_tx.tx_bytes, g_tx.length)) {
            complete(&g_tx, g_tx.length, USB_BULK_OK);
        } else {
            host_lost();
        }
        return;
    }
    if (!g_rx.active) {
        return;
    }
    if (!g_port->receive(&g_message)) {
        host_lost();
        return;
    }
    if (g_message.size() > g_rx.length) {
        complete(&g_rx, 0, USB_BULK_ERR_OVERFLOW);
        return;
    }
    if (!g_message.empty()) {
        memcpy(g_rx.rx_buffer, g_message.data(), g_message.size());
    }
    complete(&g_rx, static_cast<uint32_t>(g_message.size()), USB_BULK_OK);
}

void usb_bulk_set_zlp(bool host_expects_zlp) {
    g_zlp = host_expects_zlp;
}
