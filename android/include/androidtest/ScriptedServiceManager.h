/*
 * Stands in for a service manager in tests, with answers supplied by the test through function
 * hooks. Each of the four manager methods first appends its arguments to a shared call list, then
 * returns what its hook gives, or a fixed default when the hook is empty. The list is guarded by a
 * mutex, so a test can inspect it while other threads call in. The hooks are read without that
 * mutex, so set them before calls can arrive from another thread.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <android/hidl/manager/1.0/IServiceManager.h>

namespace android {
namespace test {

// A service manager whose answers a test scripts: each hook, when set, gives the answer (a
// value or a failed Status); unset hooks answer null, false and EMPTY. Every call is recorded.
struct ScriptedServiceManager : public ::android::hidl::manager::V1_0::IServiceManager {
    using IBase = ::android::hidl::base::V1_0::IBase;
    using Transport = ::android::hidl::manager::V1_0::IServiceManager::Transport;
    using IServiceNotification = ::android::hidl::manager::V1_0::IServiceNotification;
    template <typename T>
    using Return = ::android::hardware::Return<T>;
    using hidl_string = ::android::hardware::hidl_string;

    struct Call {
        std::string method;  // "get", "add", "getTransport", "registerForNotifications"
        std::string fqName;  // empty for add
        std::string name;
    };

    // The string arguments are temporaries converted from hidl_string for the call, so a hook must
    // copy any name it keeps.
    std::function<Return<sp<IBase>>(const std::string& fqName, const std::string& name)> onGet;
    std::function<Return<bool>(const std::string& name, const sp<IBase>& service)> onAdd;
    std::function<Return<Transport>(const std::string& fqName, const std::string& name)>
        onGetTransport;
    std::function<Return<bool>(const std::string& fqName, const std::string& name,
                               const sp<IServiceNotification>& callback)>
        onRegisterForNotifications;

    // Returns a copy taken under the lock, so later calls do not change what the caller holds.
    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }
    size_t countCalls(const std::string& method) const {
        std::lock_guard<std::mutex> lock(mMutex);
        size_t n = 0;
        for (const auto& c : mCalls)
            n += c.method == method;
        return n;
    }

    Return<sp<IBase>> get(const hidl_string& fqName, const hidl_string& name) override {
        // Recording comes before the hook, so a hook that looks at calls() already finds its own
        // call there.
        record({"get", fqName, name});
        return onGet ? onGet(fqName, name) : Return<sp<IBase>>(nullptr);
    }
    Return<bool> add(const hidl_string& name, const sp<IBase>& service) override {
        record({"add", "", name});
        return onAdd ? onAdd(name, service) : Return<bool>(false);
    }
    Return<Transport> getTransport(const hidl_string& fqName, const hidl_string& name) override {
        record({"getTransport", fqName, name});
        return onGetTransport ? onGetTransport(fqName, name) : Return<Transport>(Transport::EMPTY);
    }
    Return<bool> registerForNotifications(const hidl_string& fqName, const hidl_string& name,
                                          const sp<IServiceNotification>& callback) override {
        record({"registerForNotifications", fqName, name});
        return onRegisterForNotifications ? onRegisterForNotifications(fqName, name, callback)
                                          : Return<bool>(false);
    }

  private:
    // The lock ends with this function, before any hook runs; holding it longer would deadlock a
    // hook that calls calls() or another manager method, as std::mutex is not recursive.
    void record(Call call) {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(std::move(call));
    }
    // Mutable because the const readers lock it too.
    mutable std::mutex mMutex;
    std::vector<Call> mCalls;
};

}  // namespace test
}  // namespace android
