// What every interface class, stub and library registration shares: names, debug info, casts,
// service lookup and registration, and the factories registered at load time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <android/hidl/base/1.0/IBase.h>
#include <android/hidl/manager/1.0/IServiceManager.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/ServiceManagement.h>
#include <hidl/Static.h>
#include <log/log.h>
#include <unistd.h>

namespace hidlgen {

// Holds bare pointers and copies nothing, so the strings must outlive every use of the struct. The
// descriptor is the key for lookups; logTag and name serve the log messages.
struct InterfaceInfo {
    const char* descriptor;  // "pkg@1.0::IFoo"
    const char* package;     // "pkg@1.0"
    const char* name;        // "IFoo"
    const char* logTag;      // "pkg@1.0::Foo"
};

using ::android::hidl::base::V1_0::DebugInfo;

// Process id -1 and address 0 stand for no process and no object to point at.
inline DebugInfo localDebugInfo() {
    return {-1, 0, ::android::hidl::base::V1_0::kBuildArchitecture};
}

// The process id and the stub's address are given out only on a debuggable build; elsewhere the
// answer is the same as for a local object.
inline DebugInfo stubDebugInfo(const void* stub) {
    if (::android::hardware::details::debuggable()) {
        return {static_cast<int32_t>(getpid()), reinterpret_cast<uintptr_t>(stub),
                ::android::hidl::base::V1_0::kBuildArchitecture};
    }
    return localDebugInfo();
}

// With emitError a failed call to the remote object comes back as an error in the Return; without
// it the failure becomes a null interface, which looks the same as an object of another type.
template <typename I, typename Bp, typename P>
::android::hardware::Return<::android::sp<I>> castInterface(const ::android::sp<P>& parent,
                                                            bool emitError) {
    return ::android::hardware::details::castInterface<I, P, Bp>(parent, I::descriptor, emitError);
}

template <typename I>
std::string interfaceText(const ::android::sp<I>& o, const char* descriptor) {
    // Must come first, since isRemote below is called through the pointer.
    if (o == nullptr)
        return "[null]";
    return std::string("[class or subclass of ") + descriptor + "]" +
           (o->isRemote() ? "@remote" : "@local");
}

// The pause between lookup tries; tests replace it so that they do not wait.
// Exported, so that every interface library of a process shares one.
using SleepFunction = void (*)(unsigned seconds);
__attribute__((visibility("default"))) void setLookupSleep(SleepFunction fn);
__attribute__((visibility("default"))) void lookupSleep(unsigned seconds);

// Asks the service manager which transport the name has, tries hwbinder if that fits, and
// otherwise loads the implementation into this process. Each failure ends in null with no
// exception or status, so callers must check the result. Bs is the wrapper put around an
// in-process implementation.
template <typename I, typename Bs>
::android::sp<I> getService(const InterfaceInfo& info, const std::string& instance, bool getStub,
                            bool retry, bool older = false) {
    using ::android::hidl::base::V1_0::IBase;
    using Transport = ::android::hidl::manager::V1_0::IServiceManager::Transport;
    const char* tag = info.logTag;

    auto sm = ::android::hardware::defaultServiceManager();
    if (sm == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "getService: defaultServiceManager() is null");
        return nullptr;
    }
    auto transportRet = sm->getTransport(info.descriptor, instance);
    if (!transportRet.isOk()) {
        __android_log_print(ANDROID_LOG_ERROR, tag,
                            "getService: defaultServiceManager()->getTransport returns %s",
                            transportRet.description().c_str());
        return nullptr;
    }
    Transport transport = transportRet;
    const bool hwbinder = transport == Transport::HWBINDER;
    const bool passthrough = transport == Transport::PASSTHROUGH;
    const bool empty = transport == Transport::EMPTY;
    // The older generation always wraps a passthrough object and reads no environment.
    const char* env = older ? nullptr : std::getenv("TREBLE_TESTING_OVERRIDE");
    // Only the exact text "true" counts; "1" or "TRUE" leaves the override off.
    const bool testingOverride = env != nullptr && std::strcmp(env, "true") == 0;

    // For HWBINDER with retry, try 0 asks at once, try 1 first waits for the service, and later
    // tries also sleep a second beforehand; there is no upper limit. An EMPTY transport gets a
    // single try, since the condition fails at tries 1. A request for the stub skips the loop.
    for (int tries = 0; !getStub && (hwbinder || (empty && tries == 0)); ++tries) {
        if (!retry && tries > 0)
            break;
        if (tries > 1) {
            __android_log_print(ANDROID_LOG_INFO, tag,
                                "getService: Will do try %d for %s/%s in 1s...", tries,
                                info.descriptor, instance.c_str());
            lookupSleep(1);
        }
        // Waits only after a first lookup has failed, so a service already running is returned
        // without delay.
        if (tries > 0 && hwbinder) {
            ::android::hardware::details::waitForHwService(info.descriptor, instance);
        }
        auto ret = sm->get(info.descriptor, instance);
        // A failed call to the manager itself is not retried, unlike a null answer, which may just
        // mean the service has yet to register.
        if (!ret.isOk()) {
            __android_log_print(ANDROID_LOG_ERROR, tag,
                                "%s: defaultServiceManager()->get returns %s", info.name,
                                ret.description().c_str());
            break;
        }
        ::android::sp<IBase> base = ret;
        if (base == nullptr) {
            // Null on the first try is normal while a service is starting, so it is logged only
            // after a wait.
            if (tries > 0) {
                __android_log_print(ANDROID_LOG_WARN, tag, "%s: found null hwbinder interface",
                                    info.name);
            }
            continue;
        }
        // Errors are requested here because the cause decides what follows: a dead object is worth
        // another try, as the service may restart, while other failures end the loop.
        auto cast = I::castFrom(base, true);
        if (!cast.isOk()) {
            if (cast.isDeadObject()) {
                __android_log_print(ANDROID_LOG_WARN, tag, "%s: found dead hwbinder service",
                                    info.name);
                continue;
            }
            __android_log_print(ANDROID_LOG_WARN, tag,
                                "%s: cannot call into hwbinder service: %s; No permission? Check "
                                "for selinux denials.",
                                info.name, cast.description().c_str());
            break;
        }
        ::android::sp<I> iface = cast;
        // The cast worked but the object doesn't implement I; asking again would not change its
        // type.
        if (iface == nullptr) {
            __android_log_print(ANDROID_LOG_WARN, tag,
                                "%s: received incompatible service; bug in hwservicemanager?",
                                info.name);
            break;
        }
        return iface;
    }

    // Reached by a stub request, a passthrough name, or an EMPTY one whose single hwbinder try
    // gave nothing. A plain HWBINDER lookup that failed skips this and returns null.
    if (getStub || passthrough || empty) {
        auto pm = ::android::hardware::getPassthroughServiceManager();
        if (pm != nullptr) {
            auto ret = pm->get(info.descriptor, instance);
            if (ret.isOk()) {
                ::android::sp<IBase> base = ret;
                if (base != nullptr) {
                    // No errors wanted here: a failed cast and a wrong type both end as a null
                    // interface, and null is then returned.
                    auto cast = I::castFrom(base, false);
                    ::android::sp<I> iface =
                        cast.isOk() ? static_cast<::android::sp<I>>(cast) : nullptr;
                    // The newer generation hands a stub request the bare implementation unless the
                    // override is set, and wraps in other cases. With older set the wrapper is
                    // always added, even for a stub request.
                    if (iface != nullptr && (older || !getStub || testingOverride)) {
                        iface = new Bs(iface);
                    }
                    return iface;
                }
            }
        }
    }
    return nullptr;
}

::android::status_t registerAsService(::android::hidl::base::V1_0::IBase* self,
                                      const InterfaceInfo& info, const std::string& instance);
bool registerForNotifications(
    const InterfaceInfo& info, const std::string& instance,
    const ::android::sp<::android::hidl::manager::V1_0::IServiceNotification>& notification);

// The stub's scheduling and security-context settings registered for the implementation.
void applyServiceSettings(::android::hardware::BHwBinder* stub,
                          const ::android::hidl::base::V1_0::IBase* impl);
// The older generation takes the scheduling settings only.
void applySchedulingPolicy(::android::hardware::BHwBinder* stub,
                           const ::android::hidl::base::V1_0::IBase* impl);
// Drops the registry's record of the stub, unless it already names a newer stub.
void forgetStub(const ::android::hidl::base::V1_0::IBase* impl,
                ::android::hardware::BHwBinder* stub);

// Fills three process-wide maps under the interface's descriptor, so code that holds only an IBase
// and a name can build the right class. unregisterFactories must erase the same three entries.
template <typename I, typename Bn, typename Bs>
void registerFactories() {
    using ::android::hidl::base::V1_0::IBase;
    ::android::hardware::details::gBnConstructorMap.set(
        I::descriptor,
        [](const ::android::sp<IBase>& iface) -> ::android::sp<::android::hardware::IBinder> {
            // IBase alone doesn't tell what the object implements; the checked cast gives null for
            // a foreign object, and then no stub is made.
            I* impl = dynamic_cast<I*>(iface.get());
            if (impl == nullptr)
                return nullptr;
            return new Bn(impl);
        });
    ::android::hardware::details::gBsConstructorMap.set(
        I::descriptor, [](const ::android::sp<IBase>& iface) -> ::android::sp<IBase> {
            I* impl = dynamic_cast<I*>(iface.get());
            if (impl == nullptr)
                return nullptr;
            return new Bs(impl);
        });
    ::android::hardware::details::gFetchAdapterMap.set(
        I::descriptor, [](void* fetch, const char* instance) -> IBase* {
            return reinterpret_cast<I* (*)(const char*)>(fetch)(instance);
        });
}

template <typename I>
void unregisterFactories() {
    // Guards the erasures below: when the registries are reported gone, the maps must not be
    // touched, and there is nothing left to remove.
    if (::android::hardware::details::registriesGone())
        return;
    ::android::hardware::details::gBnConstructorMap.erase(I::descriptor);
    ::android::hardware::details::gBsConstructorMap.erase(I::descriptor);
    ::android::hardware::details::gFetchAdapterMap.erase(I::descriptor);
}

}  // namespace hidlgen
