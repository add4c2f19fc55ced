// BAM driver, as far as the crypto engine's hash path needs it: one device, pipes with
// descriptor FIFOs, queueing descriptors and polling a pipe until they are done. Every wait is
// bounded.
#pragma once

#include <cstdint>

#include "programmer/hw/reg.h"

constexpr uint32_t bam_poll_limit = 100000;

enum : uint32_t { bam_dir_to_peripheral = 0, bam_dir_from_peripheral = 1 };

struct bam_device {
    hw::paddr_t base;
    uint8_t open;
};

struct bam_pipe {
    const bam_device* dev;
    uint32_t index;
    hw::paddr_t fifo;   // physical address of the descriptor FIFO
    uint8_t* fifo_mem;  // the same FIFO as the driver writes it
    uint32_t fifo_size;
    uint32_t write_offset;
    uint8_t open;
};

// 0 on success, 1 on failure.
uint32_t bam_device_init(bam_device* dev, hw::paddr_t base);
uint32_t bam_pipe_open(bam_pipe* pipe, const bam_device* dev, uint32_t index, uint32_t direction,
                       hw::paddr_t fifo, uint8_t* fifo_mem, uint32_t fifo_size);
uint32_t bam_pipe_enable(bam_pipe* pipe);
uint32_t bam_pipe_disable(bam_pipe* pipe);
uint32_t bam_pipe_queue(bam_pipe* pipe, hw::paddr_t addr, uint16_t size, uint16_t flags);
// Waits until every queued descriptor is done; 1 on a pipe error or when the bound runs out.
uint32_t bam_pipe_poll(bam_pipe* pipe);

// The BAM of the crypto engine, opened once at start-up.
bam_device* bam_crypto_device();
