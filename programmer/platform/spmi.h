// SPMI bus driver: (slave, peripheral) to arbiter channel, reads and writes of up to 8 bytes per
// arbiter command. The history and error rings, the clock checks and the ownership refresh of a
// failed transfer are not built yet.
#pragma once

#include <cstdint>

inline constexpr uint32_t SPMI_OK = 0;
inline constexpr uint32_t SPMI_BUS_BUSY = 1;
inline constexpr uint32_t SPMI_BAD_OPCODE = 3;
inline constexpr uint32_t SPMI_TIMEOUT = 8;
inline constexpr uint32_t SPMI_NOT_INIT = 14;
inline constexpr uint32_t SPMI_BAD_BUFFER = 15;
inline constexpr uint32_t SPMI_BAD_SLAVE = 20;
inline constexpr uint32_t SPMI_NO_CHANNEL = 27;

uint32_t spmi_init();
bool spmi_has_channel(uint32_t slave, uint32_t periph);
uint32_t spmi_transaction(uint32_t opcode, uint32_t priority, uint32_t slave_word, uint32_t addr,
                          uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t spmi_bus_read(uint32_t slave_word, uint32_t addr, uint8_t* buffer, uint32_t length,
                       uint32_t* count);
uint32_t spmi_bus_write(uint32_t slave_word, uint32_t addr, const uint8_t* buffer, uint32_t length,
                        uint32_t* count);

struct spmi_channel {
    uint16_t ppid;  // slave << 8 | peripheral
    uint16_t channel;
};

struct spmi_state {
    uint32_t initialized;
    uint32_t channel_count;
    spmi_channel map[256];  // sorted by ppid
};
extern spmi_state spmi_drv;
