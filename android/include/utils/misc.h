#pragma once

namespace android {

typedef void (*sysprop_change_callback)(void);

// Callbacks run by report_sysprop_change, highest priority first.
void add_sysprop_change_callback(sysprop_change_callback cb, int priority);
void report_sysprop_change();

}  // namespace android
