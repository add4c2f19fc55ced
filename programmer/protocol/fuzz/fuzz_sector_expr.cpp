// Sector expressions and numbers on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "programmer/protocol/sector_expr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char text[128];
    const size_t n = size < sizeof(text) - 1 ? size : sizeof(text) - 1;
    memcpy(text, data, n);
    text[n] = '\0';
    bool ok = false;
    parse_number(text, &ok);
    uint64_t value = 0;
    sector_expr_evaluate(text, &value);
    text_replace_all(text, "NUM_DISK_SECTORS", "1000");
    text_replace_all(text, ".", "");
    sector_expr_evaluate(text, &value);
    return 0;
}
