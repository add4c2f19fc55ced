// Device elements come from the other end of the link: whatever it sends must be read safely.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/flash/device_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto e =
        flash::parse_device_element(std::string_view(reinterpret_cast<const char*>(data), size));
    if (e) {
        (void)e->ack();
        (void)e->find("rawmode");
    }
    return 0;
}
