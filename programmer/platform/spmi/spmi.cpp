#include "programmer/platform/spmi/spmi.h"

#include <cstdio>

#include "programmer/hw/reg.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/clock/clock.h"
#include "programmer/platform/framework/device_ids.h"
#include "programmer/platform/framework/props.h"
#include "programmer/platform/spmi/spmi_regs.h"
#include "programmer/platform/timer.h"

constinit spmi_state spmi_drv{};

namespace {

// A command takes a few bus cycles; 1000 polls 1 us apart is far beyond any healthy transfer.
constexpr uint32_t done_polls = 1000;
constexpr uint32_t chunk_max = 8;
constexpr uint32_t no_channel = 0xffffffff;

void log_line(const char* format, uint32_t value) {
    char text[SPMI_LOG_SIZE];
    snprintf(text, sizeof text, format, static_cast<int>(value));
    boot_log_message(text);
}

uint32_t page(uint32_t space, uint32_t channel) {
    return spmi_drv.arb_base + space + channel * SPMI_CHNL_STRIDE +
           spmi_drv.owner * SPMI_OWNER_STRIDE;
}

uint16_t ppid_of(uint32_t slave, uint32_t periph) {
    return static_cast<uint16_t>((slave << 8) | periph);
}

bool find_channel(uint32_t slave, uint32_t periph, uint32_t* channel) {
    const uint16_t ppid = ppid_of(slave, periph);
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

// Shell sort by ppid: the map is built unsorted from the table, then sorted once.
void sort_map() {
    const uint32_t n = spmi_drv.channel_count;
    for (uint32_t gap = n / 2; gap > 0; gap /= 2) {
        for (uint32_t i = gap; i < n; ++i) {
            const spmi_channel c = spmi_drv.map[i];
            uint32_t j = i;
            while (j >= gap && spmi_drv.map[j - gap].ppid > c.ppid) {
                spmi_drv.map[j] = spmi_drv.map[j - gap];
                j -= gap;
            }
            spmi_drv.map[j] = c;
        }
    }
}

uint32_t table_word(uint32_t channel) {
    return hw::read32(spmi_drv.arb_base + SPMI_CHNL_TABLE + 4 * channel);
}

// Checks one table word and adds it to the map when this processor owns it. 0, or the error.
uint32_t take_channel(uint32_t channel, uint32_t w) {
    if ((w & SPMI_CHNL_VALID) == 0) {
        return SPMI_OK;
    }
    if (spmi_chnl_slave(w) >= SPMI_MAX_SLAVES) {
        log_line("SPMI Error: Invalid slaveId: %d", spmi_chnl_slave(w));
        return SPMI_BAD_SLAVE;
    }
    if (spmi_chnl_int_owner(w) >= SPMI_MAX_OWNERS) {
        log_line("SPMI Error: Invalid intOwner: %d", spmi_chnl_int_owner(w));
        return SPMI_BAD_CONFIG;
    }
    if (spmi_chnl_owner(w) >= SPMI_MAX_OWNERS) {
        log_line("SPMI Error: Invalid periphOwner: %d", spmi_chnl_owner(w));
        return SPMI_BAD_CONFIG;
    }
    if (spmi_chnl_owner(w) != spmi_drv.owner || spmi_drv.channel_count >= SPMI_MAX_CHANNELS) {
        return SPMI_OK;
    }
    uint32_t existing = 0;
    if (!find_channel(spmi_chnl_slave(w), spmi_chnl_periph(w), &existing)) {
        spmi_drv.map[spmi_drv.channel_count++] = {ppid_of(spmi_chnl_slave(w), spmi_chnl_periph(w)),
                                                  static_cast<uint16_t>(channel)};
        sort_map();
    }
    return SPMI_OK;
}

// The arbiter's current ownership of (slave, peripheral), added to the map: whether it now has
// a channel.
bool refresh_ownership(uint32_t slave, uint32_t periph) {
    for (uint32_t c = 0; c < SPMI_MAX_CHANNELS; ++c) {
        const uint32_t w = table_word(c);
        if ((w & SPMI_CHNL_VALID) != 0 && spmi_chnl_slave(w) == slave &&
            spmi_chnl_periph(w) == periph && spmi_chnl_owner(w) == spmi_drv.owner) {
            return take_channel(c, w) == SPMI_OK;
        }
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

uint32_t transfer(uint32_t opcode, uint32_t priority, uint32_t slave_word, uint32_t addr,
                  uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t* channel) {
    const uint32_t bus = slave_word >> 4;
    const uint32_t slave = slave_word & 0xf;
    if (bus != 0) {
        return SPMI_BAD_SLAVE;
    }
    // A transfer stays inside its peripheral's 256 registers: the offset never wraps.
    if (buffer == nullptr || length == 0 || (addr & 0xff) + length > SPMI_PAGE_SIZE) {
        return SPMI_BAD_BUFFER;
    }
    if (!find_channel(slave, (addr >> 8) & 0xff, channel)) {
        *channel = no_channel;
        return SPMI_NO_CHANNEL;
    }
    if (opcode != SPMI_OP_WRITE && opcode != SPMI_OP_READ) {
        return SPMI_BAD_OPCODE;
    }
    const uint32_t base = page(opcode == SPMI_OP_WRITE ? SPMI_WR_SPACE : SPMI_RD_SPACE, *channel);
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

uint64_t now_ticks() {
    return boot_sys_counter_read();
}

}  // namespace

uint32_t spmi_init() {
    spmi_drv = spmi_state{};
    drv_prop_dir dir{};
    if (drv_props_by_name(DEVICE_NAME_SPMI, &dir) != 0) {
        boot_log_message("SPMI Error: Unable to get SPMI property handle");
        return SPMI_BAD_CONFIG;
    }
    spmi_drv.arb_base = drv_prop_u32(&dir, "pmic_arb_base_addr", 0);
    spmi_drv.owner = drv_prop_u32(&dir, "owner", SPMI_MAX_OWNERS);
    spmi_drv.use_debug_chan = drv_prop_u32(&dir, "useDebugChan", 0);
    const uint32_t config = drv_prop_u32(&dir, "PMIC_ARB", 0);
    if (config != SPMI_CONFIG_ARB_V2 && config != SPMI_CONFIG_ARB_V3) {
        log_line("SPMI Fatal: Invalid config type for SPMI Master: %d", config);
        return SPMI_BAD_CONFIG;
    }
    if (spmi_drv.arb_base == 0 || spmi_drv.owner >= SPMI_MAX_OWNERS) {
        boot_log_message("SPMI Error: Unable to get SPMI property handle");
        return SPMI_BAD_CONFIG;
    }
    (void)clock_get_id("gcc_spmi_ser_clk", &spmi_drv.ser_clk);
    (void)clock_get_id("gcc_spmi_ahb_clk", &spmi_drv.ahb_clk);
    for (uint32_t c = 0; c < SPMI_MAX_CHANNELS; ++c) {
        const uint32_t r = take_channel(c, table_word(c));
        if (r != SPMI_OK) {
            return r;
        }
    }
    if (spmi_drv.channel_count == 0) {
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
    spmi_drv.history_index = (spmi_drv.history_index + 1) % SPMI_HISTORY_SIZE;
    const uint32_t slot = spmi_drv.history_index;
    spmi_history_entry& h = spmi_drv.history[slot];
    h = {SPMI_HIST_RUNNING, opcode, slave_word, addr, length, 0, 0, now_ticks(), 0, 0};

    uint32_t channel = no_channel;
    uint32_t tries = 1;
    uint32_t result = transfer(opcode, priority, slave_word, addr, buffer, length, count, &channel);
    if (result != SPMI_OK) {
        if (spmi_drv.ahb_clk != 0 && !clock_branch_is_on(spmi_drv.ahb_clk)) {
            result = SPMI_AHB_CLK_OFF;
        } else if (spmi_drv.ser_clk != 0 && !clock_branch_is_on(spmi_drv.ser_clk)) {
            result = SPMI_SER_CLK_OFF;
        }
    }
    // A peripheral handed to this processor after start-up: one refresh and one more try.
    if (result == SPMI_NO_CHANNEL && (slave_word & 0xf) < SPMI_MAX_SLAVES &&
        refresh_ownership(slave_word & 0xf, (addr >> 8) & 0xff)) {
        ++tries;
        result = transfer(opcode, priority, slave_word, addr, buffer, length, count, &channel);
    }

    const spmi_history_entry& mine = spmi_drv.history[slot];
    if (spmi_drv.history_index == slot && mine.state == SPMI_HIST_RUNNING &&
        mine.slave_word == slave_word && mine.addr == addr) {
        h.state = SPMI_HIST_DONE;
        h.result = result;
        h.tries = tries;
        h.duration = now_ticks() - h.start_ticks;
        h.first_byte = buffer != nullptr ? buffer[0] : 0;
    } else {
        spmi_drv.history_overwritten = 1;
    }
    if (result < SPMI_RESULT_COUNTERS) {
        ++spmi_drv.result_counts[result];
    }
    if (result != SPMI_OK) {
        spmi_drv.error_index = (spmi_drv.error_index + 1) % SPMI_ERRORS_SIZE;
        spmi_drv.errors[spmi_drv.error_index] = {h, channel, spmi_drv.owner};
    }
    if (result == SPMI_TIMEOUT) {
        log_line("SPMI Fatal: Timeout while executing SPMI transaction", 0);
    } else if (result == SPMI_BUS_BUSY) {
        log_line("SPMI Fatal: SPMI bus busy", 0);
    }
    return result;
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

uint32_t spmi_isr_register(uint32_t channel, spmi_isr_fn fn, void* arg) {
    if (channel >= SPMI_MAX_CHANNELS) {
        return SPMI_NO_CHANNEL;
    }
    spmi_drv.isr[channel] = {fn, arg};
    return SPMI_OK;
}

void spmi_isr_dispatch(uint32_t channel) {
    bool mapped = false;
    for (uint32_t i = 0; i < spmi_drv.channel_count && channel < SPMI_MAX_CHANNELS; ++i) {
        mapped = mapped || spmi_drv.map[i].channel == channel;
    }
    if (!mapped) {
        log_line("SPMI Error: ISR - Invalid channel: %d", channel);
        return;
    }
    if (spmi_drv.isr[channel].fn != nullptr) {
        spmi_drv.isr[channel].fn(channel, spmi_drv.isr[channel].arg);
    }
}

uint32_t spmi_isr_scan() {
    uint32_t ran = 0;
    if (!spmi_drv.initialized) {
        return 0;
    }
    for (uint32_t w = 0; w < SPMI_IRQ_WORDS; ++w) {
        const uint32_t bits = hw::read32(spmi_drv.arb_base + SPMI_IRQ_STATUS + 4 * w);
        for (uint32_t b = 0; b < 32; ++b) {
            if (bits & (1u << b)) {
                spmi_isr_dispatch(32 * w + b);
                ++ran;
            }
        }
    }
    return ran;
}
