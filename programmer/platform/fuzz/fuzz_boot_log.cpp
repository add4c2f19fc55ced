// Host text reaches the logger (the protocol logs what the host sent): every entry must stay
// inside the line buffer and the RAM buffer, whatever its length and content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "programmer/platform/boot_log.h"
#include "programmer/sim/board.h"

namespace {

sim::board& board() {
    static sim::board b;
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    board();
    // First byte: the RAM buffer size; second: the line buffer size; third: where the info starts.
    const uint32_t ram_size = 100 + data[0] * 8u;
    const uint32_t line_size = data[1];
    const size_t split = 3 + (size - 3) * data[2] / 256;
    const std::string text(reinterpret_cast<const char*>(data) + 3, split - 3);
    const std::string info(reinterpret_cast<const char*>(data) + split, size - split);

    // Exactly sized heap buffers, so any overrun is seen.
    char* line = static_cast<char*>(std::malloc(line_size == 0 ? 1 : line_size));
    const uint32_t n = boot_log_format_entry(line, line_size, text.c_str(), data[0] * 4099u,
                                             static_cast<char>('A' + data[1] % 26), info.c_str());
    if (line_size != 0 && (n >= line_size || std::strlen(line) != n)) {
        std::abort();
    }
    std::free(line);

    char* ram = static_cast<char*>(std::malloc(ram_size));
    boot_log_meta meta{};
    const boot_log_setup setup = {ram, ram_size, &meta, nullptr};
    boot_log_init(&setup);
    for (int i = 0; i < 3; ++i) {
        boot_log_message_raw(text.c_str(), i == 0 ? BOOT_LOG_NO_TIME : 12345u, 'B',
                             i == 2 ? info.c_str() : nullptr);
        if (meta.enabled && (meta.current < meta.begin || meta.current > meta.begin + ram_size)) {
            std::abort();
        }
    }
    boot_log_init(nullptr);
    std::free(ram);
    board().uart.output.clear();
    return 0;
}
