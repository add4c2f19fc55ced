#pragma once

#include <string>
#include <vector>

namespace android {
namespace test {

struct LogEntry {
    int priority;
    std::string tag;
    std::string message;
};

// Records every log line of the process while it lives (and keeps them off stderr, except
// fatal ones). Recorders nest; each sees the lines logged during its own life.
class LogRecorder {
  public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<LogEntry> entries() const;
    // True when a line with exactly this priority, tag and message was logged.
    bool contains(int priority, const std::string& tag, const std::string& message) const;
    void clear();

    struct State;

  private:
    State* mState;
};

}  // namespace test
}  // namespace android
