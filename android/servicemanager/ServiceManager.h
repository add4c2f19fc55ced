#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <android/hidl/manager/1.0/IServiceManager.h>

namespace android {
namespace hardware {

// The registry of the hwservicemanager process: (descriptor, instance) to object. An object
// leaves the registry when its process dies.
class ServiceManager : public ::android::hidl::manager::V1_0::IServiceManager {
  public:
    using IBase = ::android::hidl::base::V1_0::IBase;
    using IServiceNotification = ::android::hidl::manager::V1_0::IServiceNotification;
    template <typename T>
    using Return = ::android::hardware::Return<T>;
    using hidl_string = ::android::hardware::hidl_string;

    // "<descriptor>/<instance>=hwbinder|passthrough|empty" answers for getTransport; false for a
    // malformed entry.
    bool addTransportRule(const std::string& rule);

    Return<sp<IBase>> get(const hidl_string& fqName, const hidl_string& name) override;
    Return<bool> add(const hidl_string& name, const sp<IBase>& service) override;
    Return<Transport> getTransport(const hidl_string& fqName, const hidl_string& name) override;
    Return<bool> registerForNotifications(const hidl_string& fqName, const hidl_string& name,
                                          const sp<IServiceNotification>& callback) override;

    // Drops every registration of the object (its process died).
    void removeService(const wp<IBase>& service);

  private:
    using Key = std::pair<std::string, std::string>;

    struct Listener {
        std::string fqName;
        std::string name;  // empty: every instance
        sp<IServiceNotification> callback;
    };

    std::mutex mLock;
    std::map<Key, sp<IBase>> mServices;
    std::map<Key, Transport> mTransports;
    std::vector<Listener> mListeners;
    sp<::android::hardware::hidl_death_recipient> mDeathRecipient;
};

}  // namespace hardware
}  // namespace android
