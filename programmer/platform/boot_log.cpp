#include "programmer/platform/boot_log.h"

#include <cstdio>

#include "programmer/hw/reg.h"
#include "programmer/platform/boot_string.h"
#include "programmer/platform/fuse_regs.h"
#include "programmer/platform/timer.h"
#include "programmer/platform/uart.h"

#ifndef BOOT_IMAGE_VERSION
#define BOOT_IMAGE_VERSION "1.0.0-dev"
#endif
#ifndef BOOT_IMAGE_VARIANT
#define BOOT_IMAGE_VARIANT "flash_programmer"
#endif
#ifndef BOOT_OEM_IMAGE_VERSION
#define BOOT_OEM_IMAGE_VERSION "dev"
#endif

constinit boot_log_state boot_log = boot_log_state_defaults();

const char boot_log_header[BOOT_LOG_HEADER_SIZE + 1] =
    "\r\n"
    "Format: Log Type - Time(microsec) - Message - Optional Info"
    "\r\n"
    "Log Type: B - Since Boot(Power On Reset),  D - Delta,  S - Statistic"
    "\r\n";
static_assert(sizeof(boot_log_header) == BOOT_LOG_HEADER_SIZE + 1);

namespace {

constexpr uint32_t uart_open_polls = 20;
constexpr uint32_t uart_open_poll_us = 10;
constexpr uint32_t time_field_width = 9;
constexpr uint32_t time_field_max = 999999999;

const char* const pbl_stamp_names[BOOT_LOG_PBL_STAMPS] = {
    "PBL, Start",
    "bootable_media_detect_entry, Start",
    "bootable_media_detect_success, Start",
    "elf_loader_entry, Start",
    "auth_hash_seg_entry, Start",
    "auth_hash_seg_exit, Start",
    "elf_segs_hash_verify_entry, Start",
    "PBL, End",
};

// Appends `src` to `out` (length `*len`) without letting the text pass `limit` characters.
void put(char* out, uint32_t* len, uint32_t limit, const char* src) {
    while (*src != '\0' && *len < limit) {
        out[(*len)++] = *src++;
    }
}

void format_time(char field[time_field_width + 1], uint32_t time) {
    if (time > time_field_max) {
        boot_strlcpy(field, " OVERFLOW", time_field_width + 1);
        return;
    }
    for (int i = static_cast<int>(time_field_width) - 1; i >= 0; --i) {
        field[i] = static_cast<char>('0' + time % 10);
        time /= 10;
    }
    field[time_field_width] = '\0';
    for (uint32_t i = 0; i + 1 < time_field_width && field[i] == '0'; ++i) {
        field[i] = ' ';
    }
}

void ram_init(boot_log_meta* meta, char* buffer, uint32_t size) {
    meta->enabled = 0;
    if (buffer == nullptr || size <= BOOT_LOG_HEADER_SIZE) {
        return;
    }
    meta->begin = buffer;
    meta->current = buffer;
    meta->size = size;
    meta->enabled = 1;
    __builtin_memset(buffer, 0, size);
    __builtin_memcpy(meta->current, boot_log_header, BOOT_LOG_HEADER_SIZE);
    meta->current += BOOT_LOG_HEADER_SIZE;
}

void ram_write(boot_log_meta* meta, const char* entry, uint32_t len) {
    if (!meta->enabled) {
        return;
    }
    if (len >= meta->size) {
        len = meta->size - 1;  // a buffer smaller than one line keeps the line's start
    }
    if (static_cast<uint32_t>(meta->current - meta->begin) + len >= meta->size) {
        meta->current = meta->begin;
    }
    __builtin_memcpy(meta->current, entry, len);
    meta->current += len;
}

void uart_sink_open() {
    boot_log.uart_unusable = 0;
    boot_log.uart_header_sent = 0;
    uart_open();
    for (uint32_t i = 0; i < uart_open_polls; ++i) {
        if (uart_tx_held()) {
            boot_log.uart_unusable = 1;
            return;
        }
        boot_busywait(uart_open_poll_us);
    }
}

void uart_sink_write(const char* entry, uint32_t len) {
    if (boot_log.uart_unusable) {
        return;
    }
    if (!boot_log.uart_header_sent) {
        boot_log.uart_header_sent = 1;
        if (!uart_write(boot_log_header, BOOT_LOG_HEADER_SIZE)) {
            boot_log.uart_unusable = 1;
            return;
        }
    }
    if (!uart_write(entry, len)) {
        boot_log.uart_unusable = 1;
    }
}

void log_stat(const char* text) {
    boot_log_message_raw(text, BOOT_LOG_NO_TIME, 'S', nullptr);
}

}  // namespace

uint32_t boot_log_ticks_to_us(uint32_t ticks) {
    if (ticks > BOOT_LOG_MAX_TICKS) {
        return BOOT_LOG_NO_TIME;
    }
    return ticks * 30 + ticks / 2;
}

uint32_t boot_log_format_entry(char* out, uint32_t size, const char* text, uint32_t time, char type,
                               const char* info) {
    if (size < 4) {
        if (size != 0) {
            out[0] = '\0';
        }
        return 0;
    }
    // Room for the line end and the terminator is kept back; message and info are cut instead.
    const uint32_t limit = size - 3;
    uint32_t len = 0;
    out[len++] = type;
    put(out, &len, limit, " - ");
    if (time != BOOT_LOG_NO_TIME) {
        char field[time_field_width + 1];
        format_time(field, time);
        put(out, &len, limit, field);
        put(out, &len, limit, " - ");
    }
    put(out, &len, limit, text != nullptr ? text : "");
    if (info != nullptr) {
        put(out, &len, limit, " - ");
        put(out, &len, limit, info);
    }
    out[len++] = '\r';
    out[len++] = '\n';
    out[len] = '\0';
    return len;
}

void boot_log_init(const boot_log_setup* setup) {
    if (setup == nullptr || setup->meta == nullptr) {
        boot_log.meta = nullptr;
        return;
    }
    boot_log_meta* meta = setup->meta;
    boot_log.meta = meta;
    *meta = boot_log_meta{};
    ram_init(meta, setup->buffer, setup->size);
    meta->delta_start = 0;
    meta->delta_running = 0;
    meta->start_offset = setup->prev_meta != nullptr ? setup->prev_meta->start_offset : 0;
    uart_sink_open();

    log_stat("BOOT_IMAGE_VERSION=" BOOT_IMAGE_VERSION);
    log_stat("IMAGE_VARIANT=" BOOT_IMAGE_VARIANT);
    log_stat("OEM_IMAGE_VERSION=" BOOT_OEM_IMAGE_VERSION);
    char text[32];
    snprintf(text, sizeof text, "Boot Config, 0x%08x",
             static_cast<unsigned>(hw::read32(FUSE_BOOT_CONFIG) & FUSE_BOOT_CONFIG_MASK));
    log_stat(text);
}

void boot_log_message_raw(const char* text, uint32_t time, char type, const char* info) {
    boot_log_meta* meta = boot_log.meta;
    if (meta == nullptr) {
        return;
    }
    char line[BOOT_LOG_LINE_SIZE];
    __builtin_memset(line, 0, sizeof line);
    const uint32_t len = boot_log_format_entry(line, sizeof line, text, time, type, info);
    ram_write(meta, line, len);
    uart_sink_write(line, len);
}

void boot_log_message(const char* text) {
    boot_log_message_raw(text, boot_log_get_time(), 'B', nullptr);
}

uint32_t boot_log_get_time() {
    uint32_t ticks = 0;
    if (!boot_sleep_counter_try_read(&ticks)) {
        return BOOT_LOG_NO_TIME;
    }
    const uint32_t us = boot_log_ticks_to_us(ticks);
    if (us == BOOT_LOG_NO_TIME) {
        return us;
    }
    const uint32_t offset = boot_log.meta != nullptr ? boot_log.meta->start_offset : 0;
    return us - offset;
}

uint32_t boot_log_start_timer() {
    boot_log_meta* meta = boot_log.meta;
    if (meta == nullptr) {
        return 0;
    }
    uint32_t ticks = BOOT_LOG_NO_TIME;
    boot_sleep_counter_try_read(&ticks);
    meta->delta_start = ticks;
    meta->delta_running = 1;
    return ticks;
}

void boot_log_stop_timer(const char* text) {
    boot_log_meta* meta = boot_log.meta;
    if (meta == nullptr || !meta->delta_running) {
        return;
    }
    meta->delta_running = 0;
    uint32_t now = BOOT_LOG_NO_TIME;
    boot_sleep_counter_try_read(&now);
    const uint32_t start = meta->delta_start;
    uint32_t elapsed = BOOT_LOG_NO_TIME;
    if (start <= BOOT_LOG_MAX_TICKS && now <= BOOT_LOG_MAX_TICKS && now >= start) {
        elapsed = boot_log_ticks_to_us(now) - boot_log_ticks_to_us(start);
    }
    boot_log_message_raw(text, elapsed, 'D', nullptr);
}

void boot_log_pbl_timestamps(const uint32_t stamps[BOOT_LOG_PBL_STAMPS]) {
    for (uint32_t i = 0; i < BOOT_LOG_PBL_STAMPS; ++i) {
        const double us = static_cast<double>(stamps[i]) / 19200000.0 * 1000000.0;
        boot_log_message_raw(pbl_stamp_names[i], static_cast<uint32_t>(us), 'B', nullptr);
    }
}
