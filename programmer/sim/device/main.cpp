// flash_programmer on the host: the programmer's real start-up and command loop on the emulated
// chip, driven by a PC-side host over the USB link.
//
//   flash_programmer [--emmc DIR] [--fuses FILE] [--link PATH] [--boot-only]
//
// --boot-only runs the start-up to the command loop, prints the boot log and exits 0 (1 when an
// initialisation step failed, with its message).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "programmer/platform/main_ctl.h"
#include "programmer/platform/sbl1.h"
#include "programmer/sim/board.h"
#include "programmer/sim/device/image_data.h"
#include "programmer/sim/emmc/emmc_card.h"
#include "programmer/sim/events.h"
#include "programmer/sim/usb_link/usb_link.h"
#ifdef DEVICE_HAVE_FUSE_FILE
#include "programmer/sim/fuse_file.h"
#endif

namespace {

struct options {
    std::string emmc_dir;
    std::string fuses_file;
    std::string link_path;
    bool boot_only = false;
};

// How a run of the programmer ended when it did not stay in the command loop.
struct reached_command_loop {};
struct init_failed {
    std::string message;
};

options opts;
bool in_command_loop = false;

void usage(FILE* out) {
    std::fputs("usage: flash_programmer [--emmc DIR] [--fuses FILE] [--link PATH] [--boot-only]\n",
               out);
}

bool parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "flash_programmer: %s needs a value\n", a.c_str());
                return false;
            }
            *out = argv[++i];
            return true;
        };
        if (a == "--emmc") {
            if (!value(&opts.emmc_dir))
                return false;
        } else if (a == "--fuses") {
            if (!value(&opts.fuses_file))
                return false;
        } else if (a == "--link") {
            if (!value(&opts.link_path))
                return false;
        } else if (a == "--boot-only") {
            opts.boot_only = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "flash_programmer: unknown option %s\n", a.c_str());
            return false;
        }
    }
    // Without a host the command loop would only spin on reads that never complete.
    if (!opts.boot_only && opts.link_path.empty()) {
        std::fputs("flash_programmer: --link is needed unless --boot-only is given\n", stderr);
        return false;
    }
    return true;
}

sim::board* device_board = nullptr;

// The whole log as the serial console saw it since power-on (the RAM buffer keeps only its
// newest part once it has wrapped); the RAM buffer when the console took nothing.
void print_boot_log() {
    if (device_board != nullptr && !device_board->uart.output.empty()) {
        const std::string& out = device_board->uart.output;
        const size_t header =
            out.compare(0, BOOT_LOG_HEADER_SIZE, boot_log_header) == 0 ? BOOT_LOG_HEADER_SIZE : 0;
        std::fwrite(out.data() + header, 1, out.size() - header, stdout);
        std::fflush(stdout);
        return;
    }
    const boot_log_meta* meta = main_ctl.log_setup.meta;
    if (meta == nullptr || meta->begin == nullptr) {
        return;
    }
    std::fwrite(meta->begin, 1, strnlen(meta->begin, meta->size), stdout);
    std::fflush(stdout);
}

}  // namespace

// Start-up calls the protocol's command loop and log through these (the device is linked with
// --wrap): they see the moment start-up hands over, and the failure loop of the initialisation.
extern "C" [[noreturn]] void __real__Z17prog_command_loopv();
extern "C" void __real__Z8prog_logPKcz(const char* format, ...);

extern "C" [[noreturn]] void __wrap__Z17prog_command_loopv() {
    in_command_loop = true;
    print_boot_log();
    if (opts.boot_only) {
        throw reached_command_loop{};
    }
    __real__Z17prog_command_loopv();
}

extern "C" void __wrap__Z8prog_logPKcz(const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (in_command_loop || sbl1.init_msg[0] == '\0' || std::strcmp(text, sbl1.init_msg) != 0) {
        __real__Z8prog_logPKcz("%s", text);
        return;
    }
    // The failed initialisation's message: it repeats every 2 s of virtual time, which passes at
    // once, so the host gets it at the real pace.
    if (opts.boot_only) {
        throw init_failed{text};
    }
    __real__Z8prog_logPKcz("%s", text);
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

int main(int argc, char** argv) {
    if (!parse(argc, argv)) {
        usage(stderr);
        return 2;
    }
    try {
        sim::board board;
        device_board = &board;
        std::unique_ptr<sim::emmc_card> card;
        if (!opts.emmc_dir.empty()) {
            // The card makes its own directory on first use, but not the folders above it.
            const std::filesystem::path parent = std::filesystem::path(opts.emmc_dir).parent_path();
            if (!parent.empty()) {
                std::filesystem::create_directories(parent);
            }
            card = sim::emmc_card::open_dir(opts.emmc_dir);
            sim::emmc_attach(card.get());
        }
        if (!opts.fuses_file.empty()) {
#ifdef DEVICE_HAVE_FUSE_FILE
            std::string error;
            if (!sim::load_fuse_file(opts.fuses_file, board.fuses, &error)) {
                std::fprintf(stderr, "flash_programmer: %s\n", error.c_str());
                return 2;
            }
#else
            std::fputs("flash_programmer: --fuses needs the security library's fuse loader\n",
                       stderr);
            return 2;
#endif
        }
        std::unique_ptr<sim::usb_socket_link> link;
        if (!opts.link_path.empty()) {
            link = std::make_unique<sim::usb_socket_link>(opts.link_path);
            sim::usb_link_attach(link.get());
        }

        for (;;) {
            sim::reload_platform_data();
            in_command_loop = false;
            try {
                sbl1_main_ctl(&board.pbl);
            } catch (const reached_command_loop&) {
                return 0;
            } catch (const init_failed& f) {
                print_boot_log();
                std::fprintf(stderr, "flash_programmer: start-up failed: %s\n", f.message.c_str());
                return 1;
            } catch (const sim::reset_event&) {
                const bool dload = board.reset.download_requested;
                if (link) {
                    link->send_status(dload ? "download" : "reset");
                }
                if (dload || opts.boot_only) {
                    std::fprintf(stderr, "flash_programmer: %s\n",
                                 dload ? "entered download mode" : "reset during start-up");
                    print_boot_log();
                    return dload ? 0 : 1;
                }
                // A reset restarts the programmer: the chip's blocks to their power-on state,
                // memory (and with it shared IMEM) kept.
                board.chip.reset();
                board.boot_rom_handover();
                sim::emmc_reset_handles();
                continue;
            } catch (const sim::poweroff_event&) {
                if (link) {
                    link->send_status("poweroff");
                }
                std::fputs("flash_programmer: powered off\n", stderr);
                return in_command_loop ? 0 : 1;
            } catch (const sim::halt_event&) {
                print_boot_log();
                std::fputs("flash_programmer: the programmer stopped for ever (halt)\n", stderr);
                return 3;
            }
        }
    } catch (const sim::bus_fault& e) {
        std::fprintf(stderr, "flash_programmer: bus fault: %s\n", e.what());
        return 4;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flash_programmer: %s\n", e.what());
        return 2;
    }
}
