#include "programmer/security/bam.h"

#include "programmer/hw/cpu.h"
#include "programmer/security/bam_regs.h"

namespace {

bam_device crypto_bam;

hw::paddr_t pipe_reg(const bam_pipe* pipe, uint32_t offset) {
    return pipe->dev->base + bam_regs::pipe_base(pipe->index) + offset;
}

}  // namespace

bam_device* bam_crypto_device() {
    return &crypto_bam;
}

uint32_t bam_device_init(bam_device* dev, hw::paddr_t base) {
    if (dev == nullptr) {
        return 1;
    }
    dev->base = base;
    hw::write32(base + bam_regs::ctrl, bam_regs::ctrl_reset);
    hw::write32(base + bam_regs::ctrl, 0);
    hw::write32(base + bam_regs::ctrl, bam_regs::ctrl_enable);
    if ((hw::read32(base + bam_regs::ctrl) & bam_regs::ctrl_enable) == 0 ||
        hw::read32(base + bam_regs::num_pipes) < bam_regs::pipe_count) {
        dev->open = 0;
        return 1;
    }
    dev->open = 1;
    return 0;
}

uint32_t bam_pipe_open(bam_pipe* pipe, const bam_device* dev, uint32_t index, uint32_t direction,
                       hw::paddr_t fifo, uint8_t* fifo_mem, uint32_t fifo_size) {
    if (pipe == nullptr || dev == nullptr || dev->open == 0 || index >= bam_regs::pipe_count ||
        fifo_mem == nullptr || fifo_size < 2 * bam_regs::desc_size ||
        fifo_size % bam_regs::desc_size != 0 || fifo + fifo_size < fifo) {
        return 1;
    }
    pipe->dev = dev;
    pipe->index = index;
    pipe->fifo = fifo;
    pipe->fifo_mem = fifo_mem;
    pipe->fifo_size = fifo_size;
    pipe->write_offset = 0;
    for (uint32_t i = 0; i < fifo_size; ++i) {
        fifo_mem[i] = 0;
    }
    hw::write32(pipe_reg(pipe, bam_regs::p_reset), 1);
    hw::write32(pipe_reg(pipe, bam_regs::p_fifo_addr), fifo);
    hw::write32(pipe_reg(pipe, bam_regs::p_fifo_size), fifo_size);
    hw::write32(pipe_reg(pipe, bam_regs::p_ctrl),
                direction == bam_dir_from_peripheral ? bam_regs::p_ctrl_dir_out : 0);
    pipe->open = 1;
    return bam_pipe_enable(pipe);
}

uint32_t bam_pipe_enable(bam_pipe* pipe) {
    if (pipe == nullptr || pipe->open == 0) {
        return 1;
    }
    hw::rmw32(pipe_reg(pipe, bam_regs::p_ctrl), bam_regs::p_ctrl_enable, bam_regs::p_ctrl_enable);
    return 0;
}

uint32_t bam_pipe_disable(bam_pipe* pipe) {
    if (pipe == nullptr || pipe->open == 0) {
        return 1;
    }
    hw::rmw32(pipe_reg(pipe, bam_regs::p_ctrl), bam_regs::p_ctrl_enable, 0);
    return 0;
}

uint32_t bam_pipe_queue(bam_pipe* pipe, hw::paddr_t addr, uint16_t size, uint16_t flags) {
    if (pipe == nullptr || pipe->open == 0 || size == 0) {
        return 1;
    }
    uint8_t* d = pipe->fifo_mem + pipe->write_offset;
    const uint32_t words[2] = {addr, uint32_t{size} | (uint32_t{flags} << 16)};
    for (int w = 0; w < 2; ++w) {
        for (int b = 0; b < 4; ++b) {
            d[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
        }
    }
    hw::dcache_clean_range(pipe->fifo + pipe->write_offset, bam_regs::desc_size);
    hw::dsb();
    pipe->write_offset = (pipe->write_offset + bam_regs::desc_size) % pipe->fifo_size;
    hw::write32(pipe_reg(pipe, bam_regs::p_event), pipe->write_offset);
    return 0;
}

uint32_t bam_pipe_poll(bam_pipe* pipe) {
    if (pipe == nullptr || pipe->open == 0) {
        return 1;
    }
    for (uint32_t i = 0; i < bam_poll_limit; ++i) {
        uint32_t status = hw::read32(pipe_reg(pipe, bam_regs::p_status));
        if (status & bam_regs::p_status_error) {
            hw::write32(pipe_reg(pipe, bam_regs::p_status), status);
            return 1;
        }
        if (hw::read32(pipe_reg(pipe, bam_regs::p_sw_offset)) == pipe->write_offset) {
            return 0;
        }
        hw::cpu_relax();
    }
    return 1;
}
