/*
 * Runs tasks one at a time, in the order they were pushed, on a detached thread that the first
 * accepted push() creates. push() and the worker meet in a shared Queue, whose lock guards its
 * fields. start() has to come first, since push() refuses tasks until then.
 */
#include <hidl/TaskRunner.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace android {
namespace hardware {
namespace details {

// Shared with the worker thread, which may outlive the runner while a task still runs.
struct TaskRunner::Queue {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<Task> tasks;
    size_t limit = 0;
    bool started = false;
    bool stopped = false;
    bool workerRunning = false;
};

namespace {

void workerLoop(std::shared_ptr<TaskRunner::Queue> q);

}  // namespace

TaskRunner::TaskRunner() : mQueue(std::make_shared<Queue>()) {}

TaskRunner::~TaskRunner() {
    // Declared outside the locked block, so the dropped tasks, and whatever they captured, are
    // destroyed after the lock is released.
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(mQueue->lock);
        mQueue->stopped = true;
        dropped.swap(mQueue->tasks);
    }
    mQueue->cv.notify_all();
}

void TaskRunner::start(size_t limit) {
    std::lock_guard<std::mutex> lock(mQueue->lock);
    mQueue->limit = limit;
    mQueue->started = true;
}

bool TaskRunner::push(const Task& task) {
    if (!task)
        return false;
    bool spawn = false;
    {
        std::lock_guard<std::mutex> lock(mQueue->lock);
        if (!mQueue->started || mQueue->stopped)
            return false;
        // Counts only waiting tasks: the running one has already left the queue.
        if (mQueue->tasks.size() >= mQueue->limit)
            return false;
        mQueue->tasks.push_back(task);
        if (!mQueue->workerRunning) {
            // Set under the lock, so two pushes at once cannot both start a worker.
            mQueue->workerRunning = true;
            spawn = true;
        }
    }
    if (spawn) {
        std::thread(workerLoop, mQueue).detach();
    } else {
        mQueue->cv.notify_one();
    }
    return true;
}

namespace {

void workerLoop(std::shared_ptr<TaskRunner::Queue> q) {
    for (;;) {
        TaskRunner::Task task;
        {
            std::unique_lock<std::mutex> lock(q->lock);
            q->cv.wait(lock, [&q] { return q->stopped || !q->tasks.empty(); });
            if (q->stopped)
                return;
            task = std::move(q->tasks.front());
            q->tasks.pop_front();
        }
        // Runs without the lock, so a task may itself call push().
        task();
    }
}

}  // namespace
}  // namespace details
}  // namespace hardware
}  // namespace android
