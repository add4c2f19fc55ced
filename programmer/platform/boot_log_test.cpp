#include "programmer/platform/boot_log.h"

#include <gtest/gtest.h>

#include <string>

#include "programmer/platform/fuse_regs.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/testing/platform_test_support.h"
#include "programmer/platform/timer.h"

namespace {

using platform_test::fixture_board;

const std::string header = boot_log_header;
const std::string stats =
    "S - BOOT_IMAGE_VERSION=1.0.0-dev\r\n"
    "S - IMAGE_VARIANT=flash_programmer\r\n"
    "S - OEM_IMAGE_VERSION=dev\r\n";

std::string entry(const char* text, uint32_t time, char type, const char* info = nullptr) {
    char out[BOOT_LOG_LINE_SIZE];
    boot_log_format_entry(out, sizeof out, text, time, type, info);
    return out;
}

class BootLog : public ::testing::Test {
  protected:
    void start(uint32_t size = BOOT_LOG_RAM_SIZE) {
        ASSERT_EQ(boot_timer_init(), 0u);
        setup_ = {buffer_, size, &meta_, nullptr};
        boot_log_init(&setup_);
        main_ctl.log_setup = setup_;
    }
    void to_seconds(uint64_t s) {
        sim::clock& c = board_.chip.clock();
        ASSERT_LT(c.now_ns(), s * 1000000000);
        c.advance_ns(s * 1000000000 - c.now_ns());
    }
    std::string ram() const { return std::string(buffer_, strnlen(buffer_, sizeof buffer_)); }

    fixture_board board_;
    char buffer_[4096] = {};
    boot_log_meta meta_{};
    boot_log_setup setup_{};
};

TEST_F(BootLog, EntryFormats) {
    struct row {
        const char* text;
        uint32_t time;
        char type;
        const char* info;
        const char* expected;
    };
    const row rows[] = {
        {"SBL1, Start", 0, 'B', nullptr, "B -         0 - SBL1, Start\r\n"},
        {"x", 123456, 'D', nullptr, "D -    123456 - x\r\n"},
        {"x", 999999999, 'B', nullptr, "B - 999999999 - x\r\n"},
        {"x", 1000000000, 'B', nullptr, "B -  OVERFLOW - x\r\n"},
        {"Boot Config, 0x00000000", BOOT_LOG_NO_TIME, 'S', nullptr,
         "S - Boot Config, 0x00000000\r\n"},
        {"msg", 7, 'B', "info", "B -         7 - msg - info\r\n"},
        {"msg", BOOT_LOG_NO_TIME, 'S', "info", "S - msg - info\r\n"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(entry(r.text, r.time, r.type, r.info), r.expected);
    }
}

TEST_F(BootLog, HeaderIs133BytesAndOpensTheRamBuffer) {
    EXPECT_EQ(header.size(), 133u);
    EXPECT_EQ(header,
              "\r\nFormat: Log Type - Time(microsec) - Message - Optional Info\r\n"
              "Log Type: B - Since Boot(Power On Reset),  D - Delta,  S - Statistic\r\n");
    board_.fuses.set_row(FUSE_BOOT_CONFIG, 0xfffffc21);  // only the low 10 bits count
    start();
    EXPECT_EQ(ram(), header + stats + "S - Boot Config, 0x00000021\r\n");
    // The UART gets the same, its header sent with the first entry.
    EXPECT_EQ(board_.uart.output, ram());
}

TEST_F(BootLog, MessagesCarryTimeSinceBoot) {
    start();
    to_seconds(2);  // 65536 ticks: 65536 x 30 + 32768 us
    boot_log_message("hello");
    const std::string text = ram();
    EXPECT_NE(text.find("B -   1998848 - hello\r\n"), std::string::npos) << text;
    EXPECT_EQ(boot_log_get_time(), 1998848u);
}

TEST_F(BootLog, TimeLimitsAndStartOffset) {
    EXPECT_EQ(boot_log_ticks_to_us(0), 0u);
    EXPECT_EQ(boot_log_ticks_to_us(3), 91u);
    EXPECT_EQ(boot_log_ticks_to_us(BOOT_LOG_MAX_TICKS), 4225705795u);
    EXPECT_EQ(boot_log_ticks_to_us(BOOT_LOG_MAX_TICKS + 1), BOOT_LOG_NO_TIME);

    boot_log_meta prev{};
    prev.start_offset = 500;
    ASSERT_EQ(boot_timer_init(), 0u);
    setup_ = {buffer_, BOOT_LOG_RAM_SIZE, &meta_, &prev};
    boot_log_init(&setup_);
    to_seconds(2);
    EXPECT_EQ(boot_log_get_time(), 1998848u - 500);

    board_.sleep.tick_offset = BOOT_LOG_MAX_TICKS + 1;
    EXPECT_EQ(boot_log_get_time(), BOOT_LOG_NO_TIME);
}

TEST_F(BootLog, UnsettledCounterGivesNoTime) {
    start();
    board_.sleep.unstable = true;
    boot_log_message("torn");
    EXPECT_NE(ram().find("B - torn\r\n"), std::string::npos);
}

TEST_F(BootLog, DeltaTimer) {
    EXPECT_EQ(boot_log_start_timer(), 0u);  // no meta yet
    start();
    boot_log_stop_timer("not running");
    EXPECT_EQ(ram().find("not running"), std::string::npos);

    boot_log_start_timer();
    board_.chip.clock().advance_us(2000000);  // 65536 ticks
    boot_log_stop_timer("step, Delta");
    EXPECT_NE(ram().find("D -   1998848 - step, Delta\r\n"), std::string::npos) << ram();

    // A counter that went backwards gives no time.
    board_.sleep.tick_offset = 1000000;
    boot_log_start_timer();
    board_.sleep.tick_offset = 0;
    boot_log_stop_timer("backwards");
    EXPECT_NE(ram().find("D - backwards\r\n"), std::string::npos);
}

TEST_F(BootLog, PblTimestampsInMicroseconds) {
    start();
    const uint32_t stamps[BOOT_LOG_PBL_STAMPS] = {0,   19200000, 1,   19199999,
                                                  100, 200,      300, 0xffffffff};
    boot_log_pbl_timestamps(stamps);
    const std::string text = ram();
    EXPECT_NE(text.find("B -         0 - PBL, Start\r\n"), std::string::npos);
    EXPECT_NE(text.find("B -   1000000 - bootable_media_detect_entry, Start\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("B -         0 - bootable_media_detect_success, Start\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("B -    999999 - elf_loader_entry, Start\r\n"), std::string::npos);
    EXPECT_NE(text.find("B -         5 - auth_hash_seg_entry, Start\r\n"), std::string::npos);
    EXPECT_NE(text.find("B -        10 - auth_hash_seg_exit, Start\r\n"), std::string::npos);
    EXPECT_NE(text.find("B -        15 - elf_segs_hash_verify_entry, Start\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("B - 223696213 - PBL, End\r\n"), std::string::npos);
}

TEST_F(BootLog, EntryThatWouldReachTheEndStartsAtTheBeginning) {
    start(300);
    // Header, three version lines and the boot configuration: 259 bytes.
    ASSERT_EQ(ram().size(), 133u + stats.size() + 29);
    boot_log_message_raw("0123456789012345678901234567890123456789", BOOT_LOG_NO_TIME, 'S',
                         nullptr);  // 46 bytes: 265 + 46 reaches 300
    EXPECT_EQ(std::string(buffer_, 46), "S - 0123456789012345678901234567890123456789\r\n");
    EXPECT_EQ(meta_.current, buffer_ + 46);
}

TEST_F(BootLog, SmallRamBufferDisablesOnlyTheRamSink) {
    start(133);
    EXPECT_EQ(meta_.enabled, 0u);
    boot_log_message("still on the uart");
    EXPECT_EQ(ram(), "");
    EXPECT_NE(board_.uart.output.find("still on the uart"), std::string::npos);
    EXPECT_EQ(board_.uart.output.substr(0, 133), header);
}

TEST_F(BootLog, UartHeldOffAtOpenIsSkipped) {
    board_.uart.tx_held = true;
    start();
    boot_log_message("ram only");
    EXPECT_EQ(board_.uart.output, "");
    EXPECT_NE(ram().find("ram only"), std::string::npos);
}

TEST_F(BootLog, StuckUartIsDroppedNotWaitedOn) {
    start();
    board_.uart.tx_stuck = true;
    boot_log_message("first");
    boot_log_message("second");
    EXPECT_EQ(boot_log.uart_unusable, 1u);
    EXPECT_NE(ram().find("second"), std::string::npos);
}

TEST_F(BootLog, WithoutMetaEveryCallIsANoOp) {
    boot_log_init(nullptr);
    boot_log_message("nothing");
    boot_log_stop_timer("nothing");
    EXPECT_EQ(board_.uart.output, "");
}

// Host text of up to 512 characters reaches the logger; entries stay within the line buffer
// and the RAM buffer.
TEST_F(BootLog, LongEntriesAreBounded) {
    start(BOOT_LOG_RAM_SIZE);
    const std::string long_text(700, 'x');
    const std::string long_info(300, 'i');
    boot_log_message_raw(long_text.c_str(), 5, 'B', long_info.c_str());
    const std::string uart = board_.uart.output;
    const size_t at = uart.find("B -         5 - x");
    ASSERT_NE(at, std::string::npos);
    const std::string line = uart.substr(at);
    EXPECT_EQ(line.size(), BOOT_LOG_LINE_SIZE - 1);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(meta_.current - meta_.begin, static_cast<long>(ram().size()));
    EXPECT_LT(ram().size(), static_cast<size_t>(BOOT_LOG_RAM_SIZE));

    // A RAM buffer smaller than one line still never overflows.
    char guard_zone[1024];
    memset(guard_zone, 'G', sizeof guard_zone);
    boot_log_meta small{};
    boot_log_setup s = {guard_zone, 200, &small, nullptr};
    boot_log_init(&s);
    boot_log_message_raw(long_text.c_str(), 5, 'B', nullptr);
    EXPECT_EQ(guard_zone[200], 'G');
    EXPECT_LE(small.current - small.begin, 199);
}

}  // namespace
