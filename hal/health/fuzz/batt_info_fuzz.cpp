// The battery file's parser on any bytes the file may hold.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The hook reads at most 99 bytes and terminates them.
    char text[healthd_board::kBattInfoFileSize] = {};
    memcpy(text, data, size < sizeof(text) - 1 ? size : sizeof(text) - 1);
    int values[healthd_board::kBattInfoValues];
    int n = healthd_board::parseBattInfo(text, values);
    if (n < 0 || n > healthd_board::kBattInfoValues)
        __builtin_trap();
    return 0;
}
