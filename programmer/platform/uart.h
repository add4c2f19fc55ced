// The debug UART: transmit only, polled.
#pragma once

#include <cstdint>

void uart_open();
// The transmitter is held off (the logger then stops using the UART).
bool uart_tx_held();
// Sends `len` bytes. False when the transmitter stopped taking bytes (the rest is dropped).
bool uart_write(const char* data, uint32_t len);
