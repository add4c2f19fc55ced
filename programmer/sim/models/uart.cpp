#include "programmer/sim/models/uart.h"

#include "programmer/platform/uart_regs.h"
#include "programmer/sim/events.h"

namespace sim {

uint32_t uart::read32(uint32_t offset) {
    const uint32_t addr = UART_BASE + offset;
    switch (addr) {
        case UART_SR:
            return (tx_held ? UART_SR_TX_HELD : 0) | (enabled_ && !tx_stuck ? UART_SR_TX_READY : 0);
        case UART_CR:
            return enabled_ ? UART_CR_EN : 0;
        default:
            throw bus_fault(addr, false, "no such uart register");
    }
}

void uart::write32(uint32_t offset, uint32_t value) {
    const uint32_t addr = UART_BASE + offset;
    switch (addr) {
        case UART_CR:
            enabled_ = (value & UART_CR_EN) != 0;
            return;
        case UART_TF:
            if (!enabled_ || tx_stuck) {
                throw bus_fault(addr, true, "uart byte written while the transmitter is not ready");
            }
            output.push_back(static_cast<char>(value & 0xff));
            if (echo != nullptr) {
                std::fputc(static_cast<int>(value & 0xff), echo);
            }
            return;
        default:
            throw bus_fault(addr, true, "no such uart register");
    }
}

}  // namespace sim
