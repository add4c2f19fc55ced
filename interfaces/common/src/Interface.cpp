/*
 * Does the runtime work shared by interface classes: registering a service, subscribing to
 * registrations, writing an interface into a parcel as a binder, and copying scheduling and SID
 * settings onto a stub. Registration and subscription go through the default service manager and
 * fail when there is none. The stub functions work on the transport library's process-wide maps,
 * keyed by implementation or by descriptor. The sleep used in lookups sits behind a replaceable
 * function pointer.
 */
#include <hidlgen/Interface.h>
#include <hidlgen/Marshal.h>

#include <atomic>

namespace hidlgen {

namespace {
void realSleep(unsigned seconds) {
    ::sleep(seconds);
}
// Atomic, so the function can be swapped while another thread is in lookupSleep; a sleep already
// begun finishes with the function it loaded.
std::atomic<SleepFunction> gSleep{realSleep};
}  // namespace

// Null restores the real sleep, so gSleep never holds null and lookupSleep calls it unchecked.
void setLookupSleep(SleepFunction fn) {
    gSleep.store(fn != nullptr ? fn : realSleep);
}
void lookupSleep(unsigned seconds) {
    gSleep.load()(seconds);
}

::android::status_t registerAsService(::android::hidl::base::V1_0::IBase* self,
                                      const InterfaceInfo& info, const std::string& instance) {
    ::android::hardware::details::onRegistration(info.package, info.name, instance);
    auto sm = ::android::hardware::defaultServiceManager();
    if (sm == nullptr)
        return ::android::INVALID_OPERATION;
    ::android::hardware::Return<bool> added = sm->add(instance, self);
    // Success needs both a delivered call and a true answer; a manager that replies false gives
    // UNKNOWN_ERROR.
    return added.isOk() && added.withDefault(false) ? ::android::OK : ::android::UNKNOWN_ERROR;
}

bool registerForNotifications(
    const InterfaceInfo& info, const std::string& instance,
    const ::android::sp<::android::hidl::manager::V1_0::IServiceNotification>& notification) {
    auto sm = ::android::hardware::defaultServiceManager();
    if (sm == nullptr)
        return false;
    ::android::hardware::Return<bool> ok =
        sm->registerForNotifications(info.descriptor, instance, notification);
    return ok.isOk() && ok.withDefault(false);
}

void applyServiceSettings(::android::hardware::BHwBinder* stub,
                          const ::android::hidl::base::V1_0::IBase* impl) {
    using ::android::hardware::details::gServicePrioMap;
    using ::android::hardware::details::gServiceSidMap;
    ::android::hardware::details::SchedPrio prio = gServicePrioMap.get(impl);
    stub->setMinSchedulingPolicy(prio.sched_policy, prio.prio);
    stub->setRequestingSid(gServiceSidMap.get(impl));
}

void applySchedulingPolicy(::android::hardware::BHwBinder* stub,
                           const ::android::hidl::base::V1_0::IBase* impl) {
    ::android::hardware::details::SchedPrio prio =
        ::android::hardware::details::gServicePrioMap.get(impl);
    stub->setMinSchedulingPolicy(prio.sched_policy, prio.prio);
}

// A null interface is a valid value, written as a null binder. UNKNOWN_ERROR means a non-null
// interface for which no binder could be made.
status_t writeNewStubBinder(Parcel& p,
                            const ::android::sp<::android::hidl::base::V1_0::IBase>& iface) {
    if (iface == nullptr)
        return p.writeStrongBinder(nullptr);
    ::android::sp<::android::hardware::IBinder> binder;
    if (iface->isRemote()) {
        binder = ::android::hardware::toBinder<::android::hidl::base::V1_0::IBase>(iface);
    } else {
        std::string descriptor = ::android::hardware::details::getDescriptor(iface.get());
        // An empty descriptor yields an empty constructor, which leaves binder null for the check
        // below.
        auto factory = descriptor.empty()
                           ? ::android::hardware::details::BnConstructor()
                           : ::android::hardware::details::gBnConstructorMap.get(descriptor);
        if (factory)
            binder = factory(iface);
    }
    if (binder == nullptr)
        return ::android::UNKNOWN_ERROR;
    return p.writeStrongBinder(binder);
}

void forgetStub(const ::android::hidl::base::V1_0::IBase* impl,
                ::android::hardware::BHwBinder* stub) {
    auto& map = ::android::hardware::details::gBnMap;
    auto lock = map.lock();
    auto it = map.findLocked(impl);
    // Compares addresses without promoting the weak reference, so an entry that now belongs to
    // another stub stays.
    if (it == map.endLocked() || it->second.unsafe_get() != stub)
        return;
    // Replacing with an empty reference leaves no live record of this stub; the map offers no
    // locked erase, so the entry is cleared and then erased if nothing replaced it meanwhile.
    it->second = ::android::wp<::android::hardware::BHwBinder>();
    lock.unlock();
    map.eraseIfEqual(impl, ::android::wp<::android::hardware::BHwBinder>());
}

}  // namespace hidlgen
