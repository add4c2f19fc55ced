#include "programmer/platform/reset.h"
#include "programmer/platform/timer.h"
#include "programmer/protocol/attrs.h"
#include "programmer/protocol/handlers.h"
#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/response.h"

int handle_power() {
    static const char* const kNames[] = {"value", "delayinseconds"};
    attr_span a[2];
    collect_attrs(kNames, a, 2);
    char value[kAttrValueMax];
    if (!attr_text(a[0], value, sizeof(value))) {
        return 0;
    }
    const bool reset = strncasecmp_ascii(value, "reset", 5) == 0;
    const bool off = !reset && strncasecmp_ascii(value, "off", 3) == 0;
    if (!reset && !off) {
        return 0;  // hosts count on no answer for other values
    }
    uint32_t delay = 0;
    if (a[1].present) {
        uint64_t seconds = 0;
        if (!attr_span_number(a[1], &seconds)) {
            prog_log("Failed to get delay time. Using default.");
            seconds = 1;
        }
        const int64_t signed_seconds = static_cast<int64_t>(seconds);
        if (signed_seconds <= 0) {
            seconds = 1;
        }
        delay = seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
    }
    prog_send_ack(ACK);
    boot_sleep_s(delay);
    if (reset) {
        boot_power_reset();
    }
    boot_power_off();
}
