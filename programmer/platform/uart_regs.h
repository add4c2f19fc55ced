// Register facts of the debug UART that takes the logger's lines.
#pragma once

#include <cstdint>

inline constexpr uint32_t UART_BASE = 0x78af000;
inline constexpr uint32_t UART_SIZE = 0x1000;
inline constexpr uint32_t UART_SR = UART_BASE + 0x00;
inline constexpr uint32_t UART_TF = UART_BASE + 0x04;  // one byte per write
inline constexpr uint32_t UART_CR = UART_BASE + 0x08;
inline constexpr uint32_t UART_SR_TX_HELD = 1u << 0;  // transmitter held off: nothing listens
inline constexpr uint32_t UART_SR_TX_READY = 1u << 1;
inline constexpr uint32_t UART_CR_EN = 1u << 0;
