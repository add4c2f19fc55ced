#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace android {
namespace test {

struct TraceEvent {
    bool begin;        // false: an end
    std::string name;  // empty for an end
    pid_t tid;
};

// Sets the enabled trace tags while it lives (restoring them after) and records every begin and
// end of the process.
class TraceRecorder {
  public:
    explicit TraceRecorder(uint64_t enabledTags);
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<TraceEvent> events() const;
    // Names of the begun sections, in order.
    std::vector<std::string> begins() const;
    size_t endCount() const;
    void clear();

  private:
    uint64_t mSavedTags;
    bool mSavedReady;
};

}  // namespace test
}  // namespace android
