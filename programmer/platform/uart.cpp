#include "programmer/platform/uart.h"

#include "programmer/hw/cpu.h"
#include "programmer/hw/reg.h"
#include "programmer/platform/timer.h"
#include "programmer/platform/uart_regs.h"

namespace {
// One byte at 115200 baud takes under 100 us; a transmitter not ready within 1 ms is stuck.
constexpr uint32_t tx_ready_polls = 1000;
}  // namespace

void uart_open() {
    hw::write32(UART_CR, UART_CR_EN);
}

bool uart_tx_held() {
    return (hw::read32(UART_SR) & UART_SR_TX_HELD) != 0;
}

bool uart_write(const char* data, uint32_t len) {
    for (uint32_t i = 0; i < len; ++i) {
        uint32_t polls = 0;
        while ((hw::read32(UART_SR) & UART_SR_TX_READY) == 0) {
            if (++polls >= tx_ready_polls) {
                return false;
            }
            boot_busywait(1);
        }
        hw::write32(UART_TF, static_cast<unsigned char>(data[i]));
    }
    return true;
}
