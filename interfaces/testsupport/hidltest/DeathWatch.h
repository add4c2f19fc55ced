// A death recipient that keeps the cookie of every death it is told of.
#pragma once

#include <hidl/HidlSupport.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace hidltest {

struct DeathWatch : public ::android::hardware::hidl_death_recipient {
    void serviceDied(uint64_t cookie,
                     const ::android::wp<::android::hidl::base::V1_0::IBase>&) override {
        std::lock_guard<std::mutex> lock(mutex);
        cookies.push_back(cookie);
        died.notify_all();
    }
    // Bounded: false when no death was told within the time.
    bool waitForDeath(std::chrono::seconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex);
        return died.wait_for(lock, limit, [this] { return !cookies.empty(); });
    }
    std::vector<uint64_t> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return cookies;
    }
    std::mutex mutex;
    std::condition_variable died;
    std::vector<uint64_t> cookies;
};

}  // namespace hidltest
