// A client's ANT callbacks that record what arrives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <com/velmarin/orv/ant/1.0/IAntHciCallbacks.h>

namespace anttest {

using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::com::velmarin::orv::ant::V1_0::IAntHciCallbacks;
using ::com::velmarin::orv::ant::V1_0::Status;

struct TestCallbacks : public IAntHciCallbacks {
    Return<void> initializationComplete(Status status) override {
        record([&] { inits.push_back(status); });
        if (failCalls)
            return ::android::hardware::Status::fromExceptionCode(
                ::android::hardware::Status::EX_TRANSACTION_FAILED);
        return Void();
    }
    Return<void> antControlReceived(const hidl_vec<uint8_t>& message) override {
        record([&] { control.emplace_back(message.begin(), message.end()); });
        return Void();
    }
    Return<void> antDataReceived(const hidl_vec<uint8_t>& message) override {
        record([&] { data.emplace_back(message.begin(), message.end()); });
        return Void();
    }

    template <typename F>
    void record(F f) {
        std::lock_guard<std::mutex> lock(mutex);
        f();
        changed.notify_all();
    }
    bool waitForData(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return data.size() >= n; });
    }

    bool failCalls = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Status> inits;
    std::vector<std::vector<uint8_t>> control;
    std::vector<std::vector<uint8_t>> data;
};

}  // namespace anttest
