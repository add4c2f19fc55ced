// SPMI bus driver: (slave, peripheral) to arbiter channel, reads and writes of up to 8 bytes per
// arbiter command, the bus-clock checks and the ownership refresh of a failed transfer, and the
// history and error rings that a debugger reads after the fact.
#pragma once

#include <cstdint>

inline constexpr uint32_t SPMI_OK = 0;
inline constexpr uint32_t SPMI_BUS_BUSY = 1;
inline constexpr uint32_t SPMI_BAD_OPCODE = 3;
inline constexpr uint32_t SPMI_TIMEOUT = 8;
inline constexpr uint32_t SPMI_SER_CLK_OFF = 9;
inline constexpr uint32_t SPMI_AHB_CLK_OFF = 10;
inline constexpr uint32_t SPMI_NOT_INIT = 14;
inline constexpr uint32_t SPMI_BAD_BUFFER = 15;
inline constexpr uint32_t SPMI_BAD_SLAVE = 20;
inline constexpr uint32_t SPMI_NO_CHANNEL = 27;
inline constexpr uint32_t SPMI_BAD_CONFIG = 28;

inline constexpr uint32_t SPMI_HISTORY_SIZE = 10;
inline constexpr uint32_t SPMI_ERRORS_SIZE = 5;
inline constexpr uint32_t SPMI_RESULT_COUNTERS = 30;
inline constexpr uint32_t SPMI_PAGE_SIZE = 256;  // registers of one peripheral
inline constexpr uint32_t SPMI_LOG_SIZE = 128;

uint32_t spmi_init();
bool spmi_has_channel(uint32_t slave, uint32_t periph);
uint32_t spmi_transaction(uint32_t opcode, uint32_t priority, uint32_t slave_word, uint32_t addr,
                          uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t spmi_bus_read(uint32_t slave_word, uint32_t addr, uint8_t* buffer, uint32_t length,
                       uint32_t* count);
uint32_t spmi_bus_write(uint32_t slave_word, uint32_t addr, const uint8_t* buffer, uint32_t length,
                        uint32_t* count);

// Interrupts: the programmer registers no handlers and runs no interrupts, but the scan and the
// dispatch are there for a later stage's use. A handler gets the channel and its argument.
using spmi_isr_fn = void (*)(uint32_t channel, void* arg);
uint32_t spmi_isr_register(uint32_t channel, spmi_isr_fn fn, void* arg);
// Calls the handler of every channel whose interrupt status bit is set; returns how many ran.
uint32_t spmi_isr_scan();
void spmi_isr_dispatch(uint32_t channel);

struct spmi_channel {
    uint16_t ppid;  // slave << 8 | peripheral
    uint16_t channel;
};

enum spmi_history_state : uint32_t { SPMI_HIST_RUNNING = 1, SPMI_HIST_DONE = 2 };

struct spmi_history_entry {
    uint32_t state;
    uint32_t opcode;
    uint32_t slave_word;
    uint32_t addr;
    uint32_t length;
    uint32_t result;
    uint32_t tries;
    uint64_t start_ticks;  // sleep-counter ticks
    uint64_t duration;
    uint8_t first_byte;
};

struct spmi_error_entry {
    spmi_history_entry entry;
    uint32_t channel;  // 0xffffffff: none
    uint32_t owner;
};

struct spmi_state {
    uint32_t initialized;
    uint32_t arb_base;
    uint32_t owner;
    uint32_t use_debug_chan;
    uint32_t ser_clk;  // branch registers of the two bus clocks, 0 when not attached
    uint32_t ahb_clk;
    uint32_t channel_count;
    spmi_channel map[256];  // sorted by ppid
    uint32_t history_index;
    spmi_history_entry history[SPMI_HISTORY_SIZE];
    uint32_t history_overwritten;
    uint32_t error_index;
    spmi_error_entry errors[SPMI_ERRORS_SIZE];
    uint32_t result_counts[SPMI_RESULT_COUNTERS];
    struct {
        spmi_isr_fn fn;
        void* arg;
    } isr[256];
};
extern spmi_state spmi_drv;
