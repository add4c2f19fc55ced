#include <cstdio>
#include <cstring>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"
#include "programmer/protocol/sector_expr.h"

bool parse_sector_expression(char* text, size_t size, uint64_t* value) {
    if (text == nullptr || size == 0 || memchr(text, '\0', size) == nullptr) {
        return false;
    }
    // Host files end numbers with a point.
    text_replace_all(text, ".", "");
    const uint64_t sectors = storage_num_sectors(&prog_state.storage);
    if (strstr(text, "NUM_DISK_SECTORS") != nullptr) {
        char number[24];
        snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>(sectors));
        if (!text_replace_all(text, "NUM_DISK_SECTORS", number)) {
            return false;
        }
    }
    uint64_t result = 0;
    if (!sector_expr_evaluate(text, &result)) {
        return false;
    }
    if (result > sectors) {
        prog_log("Parsed value exceeds size of partition in sectors");
        return false;
    }
    *value = result;
    return true;
}
