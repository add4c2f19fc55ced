#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace android {
namespace hardware {
namespace details {

// Runs tasks in order on one worker thread of its own.
class TaskRunner {
  public:
    using Task = std::function<void()>;

    TaskRunner();
    // Tasks still waiting are dropped; a task that is running finishes on its own thread.
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Accepts tasks from now on, at most limit waiting at once.
    void start(size_t limit);
    // False when not started, for an empty task, or when limit tasks already wait.
    bool push(const Task& task);

    struct Queue;

  private:
    std::shared_ptr<Queue> mQueue;
};

}  // namespace details
}  // namespace hardware
}  // namespace android
