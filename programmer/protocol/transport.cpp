#include "programmer/protocol/transport.h"

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/validation.h"
#include "programmer/usb/usb_bulk.h"

namespace {

// Each direction's own completion status: a write that completes while a read is queued updates
// transfer_error too, and must not fail (or clear a failure of) the read.
int32_t rx_error;
int32_t tx_error;

// A dropped or replaced connection ends the host's session wherever it stood. The bulk layer
// reports it once, as the failed completion of the transfers in flight.
void note_bus_reset(int32_t error) {
    if (error == USB_BULK_ERR_DISCONNECT) {
        prog_bus_reset();
    }
}

// A host that never takes an IN transfer must not stop the programmer for ever.
constexpr uint32_t kWritePollLimit = 100000000;

}  // namespace

void prog_usb_read_complete(uint32_t bytes, int32_t error) {
    msg_ring_printf("cback %d err %d", static_cast<int>(bytes), static_cast<int>(error));
    prog_state.transfer_error = error;
    rx_error = error;
    if (error != 0) {
        prog_state.rx_bytes = 0;
        prog_state.rx_error_count += 1;
    } else {
        prog_state.rx_bytes = bytes;
        prog_state.rx_packet_count += 1;
    }
    prog_state.rx_total += bytes;
    prog_state.rx_done = 1;
}

void prog_usb_write_complete(uint32_t bytes, int32_t error) {
    prog_state.tx_bytes = bytes;
    prog_state.tx_total += bytes;
    prog_state.transfer_error = error;
    tx_error = error;
    prog_state.tx_done = 1;
}

int prog_usb_read_queued(uint8_t** packet, uint64_t length, uint64_t* received, bool queue_only) {
    prog_state_t& s = prog_state;
    if (!s.rx_queued) {
        // Each buffer holds 16 KB; a longer transfer would run into the other one.
        if (length > kRxBufferSize) {
            return TRANSPORT_USB_ERROR;
        }
        msg_ring_printf("queue %d", static_cast<int>(length));
        // Cleared before the start: a transfer may complete inside it.
        s.rx_done = 0;
        s.rx_bytes = 0;
        rx_error = 0;
        // The controller takes the host's whole transfer up to the buffer: what the caller asked
        // for is judged by the callers (the digest of what came, the whole-sector rule), so a
        // packet longer than asked is seen and refused instead of being cut into two.
        const int32_t started =
            usb_bulk_rx(s.rx_buffer[s.rx_index], kRxBufferSize, prog_usb_read_complete);
        if (started != 0) {
            s.transfer_error = started;
            return TRANSPORT_USB_ERROR;
        }
        s.rx_queued = 1;
    }
    if (queue_only) {
        return TRANSPORT_OK;
    }
    // Waiting for the host has no bound: the programmer has nothing else to do.
    while (!s.rx_done) {
        usb_bulk_poll();
    }
    if (s.rx_bytes > s.max_payload_to_target) {
        msg_ring_printf("read %i bufsize %i", static_cast<int>(s.rx_bytes),
                        static_cast<int>(s.max_payload_to_target));
        s.rx_queued = 0;
        return TRANSPORT_USB_ERROR;
    }
    *packet = s.rx_buffer[s.rx_index];
    *received = s.rx_bytes;
    s.rx_queued = 0;
    s.rx_index ^= 1u;
    note_bus_reset(rx_error);
    return rx_error != 0 ? TRANSPORT_USB_ERROR : TRANSPORT_OK;
}

int prog_usb_write(const void* bytes, uint64_t length) {
    prog_state.tx_done = 0;
    tx_error = 0;
    if (usb_bulk_tx(bytes, static_cast<uint32_t>(length), prog_usb_write_complete) != 0) {
        return 0;
    }
    for (uint32_t i = 0; i < kWritePollLimit && !prog_state.tx_done; ++i) {
        usb_bulk_poll();
    }
    // Other write failures stay unreported, as the handlers expect; a lost host is not one.
    if (prog_state.tx_done) {
        note_bus_reset(tx_error);
    }
    return 0;
}

int prog_transport_read(uint8_t** packet, uint64_t length, uint64_t* received) {
    return prog_validated_read(packet, length, received, false);
}

int prog_transport_prequeue(uint64_t length) {
    uint8_t* unused = nullptr;
    uint64_t none = 0;
    return prog_validated_read(&unused, length, &none, true);
}
