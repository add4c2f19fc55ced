#include "programmer/platform/testing/platform_test_support.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "programmer/platform/boot_heap.h"
#include "programmer/platform/boot_hooks.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/boot_services.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/mmu/mmu.h"
#include "programmer/platform/sbl1.h"
#include "programmer/platform/spmi/spmi.h"
#include "programmer/sim/device/image_data.h"
#include "programmer/sim/events.h"

namespace platform_test {
namespace {
doubles the_doubles;

void record_call(const std::string& name) {
    the_doubles.calls.push_back(name);
    if (the_doubles.on_call) {
        the_doubles.on_call(name);
    }
}
}  // namespace

void note_call(const std::string& name) {
    record_call(name);
}

doubles& fakes() {
    return the_doubles;
}

void reset_platform_state() {
    sim::reload_platform_data();
    the_doubles = doubles{};
}

const char* to_string(outcome o) {
    switch (o) {
        case outcome::command_loop:
            return "command loop";
        case outcome::halt:
            return "halt";
        case outcome::halt_cleared:
            return "halt with registers cleared";
        case outcome::reset:
            return "reset";
        case outcome::poweroff:
            return "power-off";
        case outcome::log_budget_spent:
            return "log budget spent";
    }
    return "?";
}

outcome run(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const command_loop_entered&) {
        return outcome::command_loop;
    } catch (const log_budget_spent&) {
        return outcome::log_budget_spent;
    } catch (const sim::halt_event& e) {
        return e.registers_cleared ? outcome::halt_cleared : outcome::halt;
    } catch (const sim::reset_event&) {
        return outcome::reset;
    } catch (const sim::poweroff_event&) {
        return outcome::poweroff;
    }
    ADD_FAILURE() << "the run returned instead of ending";
    return outcome::halt;
}

void start_ram_log() {
    static boot_log_meta meta;
    static char buffer[BOOT_LOG_RAM_SIZE];
    meta = boot_log_meta{};
    __builtin_memset(buffer, 0, sizeof buffer);
    main_ctl.log_setup = {buffer, sizeof buffer, &meta, nullptr};
    boot_log_init(&main_ctl.log_setup);
}

std::string ram_log() {
    const boot_log_meta* meta = main_ctl.log_setup.meta;
    if (meta == nullptr || meta->begin == nullptr) {
        return {};
    }
    return std::string(meta->begin, strnlen(meta->begin, meta->size));
}

fixture_board::fixture_board() {
    reset_platform_state();
}

}  // namespace platform_test

namespace {
void called(const std::string& name) {
    platform_test::note_call(name);
}
}  // namespace
using platform_test::fakes;

// ---- Doubles of the protocol and security hooks -------------------------------------------------

void prog_state_init() {
    called("prog_state_init");
}
uint32_t prog_storage_init() {
    called("prog_storage_init");
    return fakes().storage_result;
}
void prog_usb_boot_hook() {
    called("prog_usb_boot_hook");
}
void prog_usb_start() {
    called("prog_usb_start");
}
void prog_command_loop() {
    called("prog_command_loop");
    throw platform_test::command_loop_entered{};
}
void prog_log(const char* format, ...) {
    called("prog_log");
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    fakes().logs.push_back({text, sim::chip::current().clock().now_ns()});
    if (fakes().logs.size() >= fakes().log_budget) {
        throw platform_test::log_budget_spent{};
    }
}
uint32_t boot_secboot_ftbl_init() {
    called("boot_secboot_ftbl_init");
    return fakes().secboot_result;
}
uint32_t boot_rollback_version_check() {
    called("boot_rollback_version_check");
    return fakes().rollback_result;
}
void boot_auth_record_image(boot_auth_ctx* ctx, const boot_image_desc*) {
    called(ctx != nullptr && ctx->write_pos == ctx->auth_table + 4 && ctx->auth_table_size == 256
               ? "boot_auth_record_image"
               : "boot_auth_record_image(bad ctx)");
}
void boot_bam_init() {
    called("boot_bam_init");
}
