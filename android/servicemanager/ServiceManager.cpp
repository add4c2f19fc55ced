/*
 * Registers services under every descriptor of their interface chain, so a client can look one up
 * by a parent interface as well as by its own. Adding a service also tells matching listeners and,
 * for a remote object, links a death recipient that later leads back to removeService. One mutex
 * guards the maps and the listener list; calls out to services and listeners are made with it
 * released.
 */
#include "ServiceManager.h"

#define LOG_TAG "hwservicemanager"

#include <log/log.h>

namespace android {
namespace hardware {

using ::android::hidl::base::V1_0::IBase;

namespace {

struct ServiceDeathRecipient : public hidl_death_recipient {
    explicit ServiceDeathRecipient(ServiceManager* manager) : mManager(manager) {}
    // One recipient serves all objects, so the dead one is recognised by who, not by the cookie.
    void serviceDied(uint64_t, const wp<IBase>& who) override { mManager->removeService(who); }
    ServiceManager* const mManager;
};

}  // namespace

bool ServiceManager::addTransportRule(const std::string& rule) {
    const size_t slash = rule.find('/');
    const size_t eq = rule.find('=', slash == std::string::npos ? 0 : slash);
    if (slash == std::string::npos || eq == std::string::npos || slash == 0 || eq == slash + 1) {
        return false;
    }
    const std::string value = rule.substr(eq + 1);
    Transport t;
    if (value == "hwbinder") {
        t = Transport::HWBINDER;
    } else if (value == "passthrough") {
        t = Transport::PASSTHROUGH;
    } else if (value == "empty") {
        t = Transport::EMPTY;
    } else {
        return false;
    }
    std::lock_guard<std::mutex> lock(mLock);
    // A later rule for the same pair replaces the earlier one.
    mTransports[{rule.substr(0, slash), rule.substr(slash + 1, eq - slash - 1)}] = t;
    return true;
}

ServiceManager::Return<sp<IBase>> ServiceManager::get(const hidl_string& fqName,
                                                      const hidl_string& name) {
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mServices.find({fqName, name});
    // An unknown pair gives a null object in a successful Return, not an error.
    return it == mServices.end() ? sp<IBase>(nullptr) : it->second;
}

ServiceManager::Return<bool> ServiceManager::add(const hidl_string& name,
                                                 const sp<IBase>& service) {
    if (service == nullptr || name.empty())
        return false;
    std::vector<std::string> chain;
    // Runs before mLock is taken because the service may live in another process and be slow to
    // answer.
    Return<void> ret = service->interfaceChain([&](const auto& c) {
        for (const auto& d : c)
            chain.push_back(d);
    });
    if (!ret.isOk() || chain.empty()) {
        ALOGE("add %s: cannot get the interface chain: %s", name.c_str(),
              ret.description().c_str());
        return false;
    }
    // Each listener hears of the registration under the descriptor it asked for, which may be a
    // parent's: a waiter for the parent matches on that name.
    std::vector<std::pair<sp<IServiceNotification>, std::string>> notify;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mDeathRecipient == nullptr)
            mDeathRecipient = new ServiceDeathRecipient(this);
        for (const auto& descriptor : chain) {
            // An existing registration of the same pair is replaced.
            mServices[{descriptor, name}] = service;
            for (const auto& l : mListeners) {
                if (l.fqName == descriptor && (l.name.empty() || l.name == std::string(name))) {
                    notify.push_back({l.callback, descriptor});
                }
            }
        }
    }
    if (service->isRemote())
        service->linkToDeath(mDeathRecipient, 0);
    // mLock is not recursive, so a listener that calls back into this manager on the same thread
    // would deadlock if it were still held.
    for (const auto& [cb, descriptor] : notify)
        cb->onRegistration(descriptor, name, false);
    return true;
}

ServiceManager::Return<ServiceManager::Transport> ServiceManager::getTransport(
    const hidl_string& fqName, const hidl_string& name) {
    std::lock_guard<std::mutex> lock(mLock);
    // A configured rule wins over the registry, even one that says EMPTY for a registered service.
    auto rule = mTransports.find({fqName, name});
    if (rule != mTransports.end())
        return rule->second;
    return mServices.count({fqName, name}) ? Transport::HWBINDER : Transport::EMPTY;
}

ServiceManager::Return<bool> ServiceManager::registerForNotifications(
    const hidl_string& fqName, const hidl_string& name, const sp<IServiceNotification>& callback) {
    if (callback == nullptr || fqName.empty())
        return false;
    std::vector<std::string> existing;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Adding the listener and scanning the registry under one lock means a concurrent add is
        // either found by this scan or sees the new listener, never missed.
        mListeners.push_back({fqName, name, callback});
        for (const auto& [key, service] : mServices) {
            if (key.first == std::string(fqName) &&
                (name.empty() || key.second == std::string(name))) {
                existing.push_back(key.second);
            }
        }
    }
    for (const auto& instance : existing)
        callback->onRegistration(fqName, instance, true);
    return true;
}

void ServiceManager::removeService(const wp<IBase>& service) {
    // Declared before the lock, so it is destroyed after the unlock and any final release of a
    // service happens outside mLock.
    std::vector<sp<IBase>> dropped;
    std::lock_guard<std::mutex> lock(mLock);
    for (auto it = mServices.begin(); it != mServices.end();) {
        // Matching by object rather than by name drops every descriptor of the dead service, yet
        // keeps a name that a newer service has since taken over.
        if (it->second.get() == service.unsafe_get()) {
            dropped.push_back(std::move(it->second));
            it = mServices.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace hardware
}  // namespace android
