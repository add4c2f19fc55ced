// The image's built-in property blob: this board's settings for its drivers.
#include "programmer/platform/framework/device_ids.h"
#include "programmer/platform/framework/prop_blob_builder.h"
#include "programmer/platform/framework/props.h"
#include "programmer/platform/spmi/spmi_regs.h"

namespace {

using prop_blob::u32;

constexpr prop_rec_desc spmi_props[] = {
    u32("pmic_arb_base_addr", SPMI_ARB_BASE),
    u32("owner", SPMI_OWNER),
    u32("useDebugChan", 0),
    u32("PMIC_ARB", SPMI_CONFIG_ARB_V2),
};

// The PMIC directories carry no register settings: the chip's lists are not provided.
constexpr prop_dev_desc devices[] = {
    {DEVICE_ID_SHARED, nullptr, 0},
    {DEVICE_ID_SPMI, spmi_props, sizeof spmi_props / sizeof spmi_props[0]},
    {DEVICE_ID_PMIC_COMMON, nullptr, 0},
    {DEVICE_ID_PMIC_TARGET, nullptr, 0},
};
constexpr uint32_t device_count = sizeof devices / sizeof devices[0];
constexpr uint32_t blob_size = prop_blob::size_of(devices, device_count);

struct blob_bytes {
    alignas(4) uint8_t bytes[blob_size];
};

constexpr blob_bytes make() {
    blob_bytes b{};
    prop_blob::build(devices, device_count, b.bytes);
    return b;
}

constexpr blob_bytes builtin = make();

}  // namespace

const uint8_t* const drv_builtin_props = builtin.bytes;
const uint32_t drv_builtin_props_size = blob_size;
