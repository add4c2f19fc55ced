// The storage information line comes from the device: whatever it holds must be read safely.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/flash/storage_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    if (auto fields = flash::parse_storage_info(line)) {
        (void)flash::storage_info_text(*fields);
    }
    return 0;
}
