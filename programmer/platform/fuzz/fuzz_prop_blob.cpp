// A property blob is read in place, offsets and counts and all: whatever its bytes, every lookup
// must stay inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "programmer/platform/framework/props.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy exactly as long as the input, so any read past it is caught.
    std::vector<uint8_t> blob(data, data + size);
    drv_props_use(blob.data(), static_cast<uint32_t>(blob.size()));
    static const int s = 0;
    const void* const structs[] = {&s, &s};
    drv_props_use_structs(structs, 2);
    static const char* const names[] = {"a", "b", "pmic_arb_base_addr", "", "owner"};
    const uint32_t ids[] = {0, 1, 5, 0x2000021, 0x2001001};
    for (uint32_t id : ids) {
        drv_prop_dir dir{};
        if (drv_props_by_id(id, &dir) != 0) {
            continue;
        }
        drv_prop_value_rec v{};
        for (const char* name : names) {
            (void)drv_prop_value(&dir, name, 0, &v);
        }
        for (uint32_t key = 0; key < 4; ++key) {
            (void)drv_prop_value(&dir, nullptr, key, &v);
        }
    }
    drv_props_use(nullptr, 0);
    return 0;
}
