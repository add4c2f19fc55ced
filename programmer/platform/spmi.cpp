#include "programmer/platform/spmi.h"

#include "programmer/hw/reg.h"
#include "programmer/platform/spmi_regs.h"
#include "programmer/platform/timer.h"

constinit spmi_state spmi_drv{};

namespace {

// A command takes a few bus cycles; 1000 polls 1 us apart is far beyond any healthy transfer.
constexpr uint32_t done_polls = 1000;
constexpr uint32_t chunk_max = 8;

uint32_t page(uint32_t space, uint32_t channel) {
    return SPMI_ARB_BASE + space + channel * SPMI_CHNL_STRIDE + SPMI_OWNER * SPMI_OWNER_STRIDE;
}

bool find_channel(uint32_t slave, uint32_t periph, uint32_t* channel) {
    const uint16_t ppid = static_cast<uint16_t>((slave << 8) | periph);
    uint32_t lo = 0;
    uint32_t hi = spmi_drv.channel_count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (spmi_drv.map[mid].ppid < ppid) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo < spmi_drv.channel_count && spmi_drv.map[lo].ppid == ppid) {
        *channel = spmi_drv.map[lo].channel;
        return true;
    }
    return false;
}

uint32_t wait_done(uint32_t status_reg) {
    for (uint32_t i = 0; i < done_polls; ++i) {
        const uint32_t status = hw::read32(status_reg);
        if (status & SPMI_STATUS_ERRORS) {
            return status;
        }
        if (status & SPMI_STATUS_DONE) {
            return SPMI_OK;
        }
        boot_busywait(1);
    }
    return SPMI_TIMEOUT;
}

}  // namespace

uint32_t spmi_init() {
    spmi_drv = spmi_state{};
    uint32_t n = 0;
    for (uint32_t c = 0; c < SPMI_MAX_CHANNELS; ++c) {
        const uint32_t w = hw::read32(SPMI_ARB_BASE + SPMI_CHNL_TABLE + 4 * c);
        if ((w & SPMI_CHNL_VALID) == 0 || spmi_chnl_owner(w) != SPMI_OWNER) {
            continue;
        }
        const uint16_t ppid =
            static_cast<uint16_t>((spmi_chnl_slave(w) << 8) | spmi_chnl_periph(w));
        // Insertion keeps the map sorted; the table is read once.
        uint32_t at = n;
        while (at > 0 && spmi_drv.map[at - 1].ppid > ppid) {
            spmi_drv.map[at] = spmi_drv.map[at - 1];
            --at;
        }
        spmi_drv.map[at] = {ppid, static_cast<uint16_t>(c)};
        ++n;
    }
    spmi_drv.channel_count = n;
    if (n == 0) {
        return SPMI_NO_CHANNEL;  // an arbiter that gives this processor no channel is no bus
    }
    spmi_drv.initialized = 1;
    return SPMI_OK;
}

bool spmi_has_channel(uint32_t slave, uint32_t periph) {
    uint32_t channel = 0;
    return spmi_drv.initialized && find_channel(slave, periph, &channel);
}

uint32_t spmi_transaction(uint32_t opcode, uint32_t priority, uint32_t slave_word, uint32_t addr,
                          uint8_t* buffer, uint32_t length, uint32_t* count) {
    if (!spmi_drv.initialized) {
        return SPMI_NOT_INIT;
    }
    if (count != nullptr) {
        *count = 0;
    }
    const uint32_t bus = slave_word >> 4;
    const uint32_t slave = slave_word & 0xf;
    if (bus != 0 || slave_word > 0xf) {
        return SPMI_BAD_SLAVE;
    }
    if (buffer == nullptr || length == 0) {
        return SPMI_BAD_BUFFER;
    }
    uint32_t channel = 0;
    if (!find_channel(slave, (addr >> 8) & 0xff, &channel)) {
        return SPMI_NO_CHANNEL;
    }
    if (opcode != SPMI_OP_WRITE && opcode != SPMI_OP_READ) {
        return SPMI_BAD_OPCODE;
    }
    const uint32_t base = page(opcode == SPMI_OP_WRITE ? SPMI_WR_SPACE : SPMI_RD_SPACE, channel);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t n = length - done < chunk_max ? length - done : chunk_max;
        if ((hw::read32(base + SPMI_STATUS) & SPMI_STATUS_DONE) == 0) {
            return SPMI_BUS_BUSY;
        }
        if (opcode == SPMI_OP_WRITE) {
            uint32_t w[2] = {0, 0};
            for (uint32_t i = 0; i < n; ++i) {
                w[i / 4] |= static_cast<uint32_t>(buffer[done + i]) << (8 * (i % 4));
            }
            hw::write32(base + SPMI_WDATA0, w[0]);
            if (n > 4) {
                hw::write32(base + SPMI_WDATA1, w[1]);
            }
        }
        hw::write32(base + SPMI_CMD, spmi_cmd_word(opcode, priority, (addr & 0xff) + done, n));
        const uint32_t result = wait_done(base + SPMI_STATUS);
        if (result != SPMI_OK) {
            return result;
        }
        if (opcode == SPMI_OP_READ) {
            const uint32_t w[2] = {hw::read32(base + SPMI_RDATA0),
                                   n > 4 ? hw::read32(base + SPMI_RDATA1) : 0};
            for (uint32_t i = 0; i < n; ++i) {
                buffer[done + i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
            }
        }
        done += n;
        if (count != nullptr) {
            *count = done;
        }
    }
    return SPMI_OK;
}

uint32_t spmi_bus_read(uint32_t slave_word, uint32_t addr, uint8_t* buffer, uint32_t length,
                       uint32_t* count) {
    return spmi_transaction(SPMI_OP_READ, 0, slave_word, addr, buffer, length, count);
}

uint32_t spmi_bus_write(uint32_t slave_word, uint32_t addr, const uint8_t* buffer, uint32_t length,
                        uint32_t* count) {
    // The write path only reads from the buffer.
    return spmi_transaction(SPMI_OP_WRITE, 0, slave_word, addr, const_cast<uint8_t*>(buffer),
                            length, count);
}
