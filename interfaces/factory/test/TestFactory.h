// An IFactory whose answers are functions of its arguments, so that a test can tell that each
// argument and result crossed intact.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <vendor/orv/hardware/factory/1.0/IFactory.h>

namespace factorytest {

using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::orv::hardware::factory::V1_0::FactoryResult;
using ::vendor::orv::hardware::factory::V1_0::IFactory;
using ::vendor::orv::hardware::factory::V1_0::IResultType;

struct TestFactory : public IFactory {
    enum class Callback { Once, Twice, Never };
    Callback callback = Callback::Once;
    std::atomic<int> calls{0};

    // runApp: data = name + "|" + cmd, result SUCCESS when value is set. The name "die" ends
    // the serving process in the middle of the call.
    Return<void> runApp(const hidl_string& name, const hidl_string& cmd, bool value,
                        runApp_cb cb) override {
        ++calls;
        if (name == "die") {
            ::kill(::getpid(), SIGKILL);
        }
        FactoryResult r;
        r.result = value ? IResultType::SUCCESS : IResultType::FAILED;
        r.data = std::string(name) + "|" + std::string(cmd);
        reply(cb, r);
        return Void();
    }
    Return<void> getSmbStatus(getSmbStatus_cb cb) override {
        ++calls;
        FactoryResult r;
        r.result = IResultType::FAILED;
        r.data = "smb:charging";
        reply(cb, r);
        return Void();
    }
    Return<bool> enterShipMode() override {
        ++calls;
        return true;
    }
    Return<bool> chargerEnable(bool enable) override {
        ++calls;
        return enable;
    }
    Return<bool> wifiEnable(bool enable) override {
        ++calls;
        return !enable;
    }

    // Oneway: runs on the passthrough wrapper's worker; blocks while held.
    Return<void> notifySyspropsChanged() override {
        std::unique_lock<std::mutex> lock(mutex);
        ++syspropsRuns;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [this] { return !hold; });
        return Void();
    }
    Return<void> setHALInstrumentation() override {
        ++instrumentations;
        return Void();
    }

    // Waits (bounded) until notifySyspropsChanged has run n times.
    bool waitForSysprops(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return syspropsRuns >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    int syspropsRuns = 0;
    std::atomic<int> instrumentations{0};

  private:
    template <typename Cb>
    void reply(const Cb& cb, const FactoryResult& r) {
        if (callback != Callback::Never)
            cb(r);
        if (callback == Callback::Twice)
            cb(r);
    }
};

}  // namespace factorytest
