// The two kinds of element a handler answers with (response and log), each a complete document
// sent at once as one bulk transfer, and the message ring that only a debugger reads.
#pragma once

#include <cstdint>

#include "programmer/platform/boot_hooks.h"  // prog_log

constexpr int kLogTextMax = 511;
constexpr int kResponseValueMax = 255;

// ack: 1 for ACK, anything else NAK. Then count (name, kind, value) triples; kinds: 'c' char,
// 'd' int32, 's' string, 't' uint64. 0 when the element was sent.
int prog_send_response(int ack, int count, ...);
int prog_send_ack(int ack);
void prog_flush_output();
// Nothing is sent when the caption and two hex digits per byte exceed 511 characters.
void prog_log_hex(const char* caption, const uint8_t* bytes, uint32_t n);
void msg_ring_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr int ACK = 1;
constexpr int NAK = 0;
