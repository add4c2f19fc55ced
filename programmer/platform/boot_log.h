// The boot logger: time-stamped text entries to a RAM buffer that later stages or a debugger
// read, and to the UART.
#pragma once

#include <cstdint>

inline constexpr uint32_t BOOT_LOG_NO_TIME = 0xFFFFFFFF;  // "-1": no time field
inline constexpr uint32_t BOOT_LOG_LINE_SIZE = 512;
inline constexpr uint32_t BOOT_LOG_HEADER_SIZE = 133;
inline constexpr uint32_t BOOT_LOG_RAM_SIZE = 1984;
// Sleep-counter readings above this give no time (the microsecond value would not fit).
inline constexpr uint32_t BOOT_LOG_MAX_TICKS = 138547731;
inline constexpr uint32_t BOOT_LOG_PBL_STAMPS = 8;

enum boot_log_type : char {
    BOOT_LOG_TYPE_BOOT = 'B',
    BOOT_LOG_TYPE_DELTA = 'D',
    BOOT_LOG_TYPE_STAT = 'S',
};

struct boot_log_meta {
    char* begin;
    char* current;
    uint32_t size;
    uint32_t enabled;
    uint32_t start_offset;  // microseconds subtracted from every time
    uint32_t delta_start;   // raw ticks
    uint32_t delta_running;
};

struct boot_log_setup {
    char* buffer;
    uint32_t size;
    boot_log_meta* meta;
    const boot_log_meta* prev_meta;  // a previous stage's, or null
};

struct boot_log_state {
    boot_log_meta* meta;
    uint32_t uart_unusable;
    uint32_t uart_header_sent;
};
inline constexpr boot_log_state boot_log_state_defaults() {
    return {nullptr, 0, 0};
}
extern boot_log_state boot_log;

void boot_log_init(const boot_log_setup* setup);
void boot_log_message(const char* text);
void boot_log_message_raw(const char* text, uint32_t time, char type, const char* info);
uint32_t boot_log_start_timer();
void boot_log_stop_timer(const char* text);
uint32_t boot_log_get_time();

// Logs the boot ROM's eight time stamps (19.2 MHz ticks) as type B entries.
void boot_log_pbl_timestamps(const uint32_t stamps[BOOT_LOG_PBL_STAMPS]);

// Sleep-counter ticks to microseconds (ticks x 30 + ticks / 2); BOOT_LOG_NO_TIME above the limit.
uint32_t boot_log_ticks_to_us(uint32_t ticks);

// Builds one entry into `out` (at most `size` bytes, terminated). Returns its length. The message
// and info are cut so that the entry, with its line end, fits.
uint32_t boot_log_format_entry(char* out, uint32_t size, const char* text, uint32_t time, char type,
                               const char* info);

extern const char boot_log_header[BOOT_LOG_HEADER_SIZE + 1];
