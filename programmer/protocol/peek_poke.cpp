#include <cstdio>

#include "programmer/hw/mem.h"
#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"

namespace {

constexpr uint64_t kBytesPerLine = 16;

// A range of the 32-bit address space that neither wraps nor leaves what the seam reaches.
bool range_ok(uint64_t address, uint64_t size) {
    return address != 0 && size != 0 && address <= UINT32_MAX && size <= UINT32_MAX &&
           hw::is_memory(static_cast<uint32_t>(address), static_cast<uint32_t>(size));
}

void* as_pointer(uint64_t address) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

}  // namespace

int handle_peek() {
    static const char* const kNames[] = {"address64", "SizeInBytes"};
    attr_span a[2];
    collect_attrs(kNames, a, 2);
    uint64_t address = 0;
    uint64_t size = 0;
    if (!attr_span_number(a[0], &address) || !attr_span_number(a[1], &size) ||
        size > kPeekMaxBytes || !range_ok(address, size)) {
        prog_log("Invalid parameters");
        prog_send_ack(NAK);
        return 1;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(
        hw::fixed_region(static_cast<hw::paddr_t>(address), static_cast<uint32_t>(size)));
    prog_log("Using address %p", as_pointer(address));
    char line[kBytesPerLine * 5 + 1];
    for (uint64_t at = 0; at < size; at += kBytesPerLine) {
        char* p = line;
        for (uint64_t i = at; i < size && i < at + kBytesPerLine; ++i) {
            p += snprintf(p, sizeof(line) - static_cast<size_t>(p - line), "0x%02X ",
                          static_cast<unsigned>(bytes[i]));
        }
        prog_log("%s", line);
    }
    return prog_send_ack(ACK);
}

int handle_poke() {
    static const char* const kNames[] = {"address64", "SizeInBytes", "value"};
    attr_span a[3];
    collect_attrs(kNames, a, 3);
    uint64_t address = 0;
    uint64_t size = 0;
    uint64_t value = 0;
    const bool parsed = attr_span_number(a[0], &address) && attr_span_number(a[1], &size) &&
                        attr_span_number(a[2], &value);
    if (parsed && size > 8) {
        prog_log("Cannot handle size in bytes greater than %llu", 8ull);
        prog_send_ack(NAK);
        return 1;
    }
    if (!parsed || !range_ok(address, size)) {
        prog_log("Invalid parameters address %p size_in_bytes %llu", as_pointer(address),
                 static_cast<unsigned long long>(size));
        prog_send_ack(NAK);
        return 1;
    }
    uint8_t* bytes = static_cast<uint8_t*>(
        hw::fixed_region(static_cast<hw::paddr_t>(address), static_cast<uint32_t>(size)));
    for (uint64_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return prog_send_ack(ACK);
}
