// BAM (the DMA block that feeds the crypto engine) registers and descriptor format.
#pragma once

#include <cstdint>

namespace bam_regs {

constexpr uint32_t crypto_base = 0x704000;
constexpr uint32_t size = 0x20000;
constexpr uint32_t pipe_count = 8;

// Offsets from the BAM base.
constexpr uint32_t ctrl = 0x0000;
constexpr uint32_t revision = 0x0004;
constexpr uint32_t num_pipes = 0x0008;

constexpr uint32_t ctrl_reset = 1u << 0;
constexpr uint32_t ctrl_enable = 1u << 1;

// Per-pipe registers at pipe_base(p) + offset.
constexpr uint32_t pipe_base(uint32_t p) {
    return 0x1000 + 0x1000 * p;
}
constexpr uint32_t p_ctrl = 0x00;       // enable, direction
constexpr uint32_t p_reset = 0x04;      // write 1: back to the reset state
constexpr uint32_t p_status = 0x08;     // error bits; write 1 to clear
constexpr uint32_t p_fifo_addr = 0x10;  // descriptor FIFO, physical
constexpr uint32_t p_fifo_size = 0x14;  // bytes, a multiple of 8
constexpr uint32_t p_event = 0x18;      // software: offset after the last queued descriptor
constexpr uint32_t p_sw_offset = 0x1C;  // hardware: offset after the last completed descriptor

constexpr uint32_t p_ctrl_enable = 1u << 1;
constexpr uint32_t p_ctrl_dir_out = 1u << 3;  // from the peripheral to memory

constexpr uint32_t p_status_error = 1u << 0;  // bad descriptor or bus error

// A descriptor: 32-bit address, 16-bit size, 16-bit flags.
constexpr uint32_t desc_size = 8;
constexpr uint16_t desc_flag_eot = 0x0400;  // end of transfer
constexpr uint16_t desc_flag_nwd = 0x0800;  // notify the peripheral when done

}  // namespace bam_regs
