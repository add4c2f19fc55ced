// Trace sections of calls, under the HAL tag unless a library says otherwise.
#pragma once

#include <cstdint>

#include <cutils/trace.h>

namespace hidlgen {

inline constexpr uint64_t kTraceTag = ATRACE_TAG_HAL;
// Libraries of the older generation trace under bit 13 instead.
inline constexpr uint64_t kOlderTraceTag = uint64_t(1) << 13;

// Begins when the tag is enabled; ends once, at end() or when it goes out of scope.
class ScopedTrace {
  public:
    ScopedTrace() = default;
    explicit ScopedTrace(const char* name, uint64_t tag = kTraceTag) { begin(name, tag); }
    ~ScopedTrace() { end(); }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

    void begin(const char* name, uint64_t tag = kTraceTag) {
        end();
        if (atrace_is_tag_enabled(tag)) {
            atrace_begin_body(name);
            mActive = true;
        }
    }
    void end() {
        if (mActive) {
            mActive = false;
            atrace_end_body();
        }
    }

  private:
    bool mActive = false;
};

}  // namespace hidlgen
