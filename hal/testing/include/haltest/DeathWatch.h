// A death recipient that a test can wait on. Linked to a client's object after the service's own
// link, it is told after the service was, so a test that waits for it sees what the service did.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlSupport.h>

namespace haltest {

struct DeathWatch : public ::android::hardware::hidl_death_recipient {
    void serviceDied(uint64_t, const ::android::wp<::android::hidl::base::V1_0::IBase>&) override {
        std::lock_guard<std::mutex> lock(mutex);
        died = true;
        changed.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return died; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool died = false;
};

}  // namespace haltest
