#pragma once

#include <functional>
#include <string>

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/ConcurrentMap.h>
#include <hwbinder/Binder.h>
#include <utils/StrongPointer.h>

namespace android {
namespace hardware {
namespace details {

struct SchedPrio {
    int sched_policy;
    int prio;
};

// Factories registered by each interface library at load time under the interface's
// descriptor. Both take the implementation as an IBase; a library's factory converts it to its
// own interface (dynamic_cast: the interfaces derive virtually from IBase) and makes a new stub
// or passthrough wrapper around it.
using BnConstructor =
    std::function<sp<IBinder>(const sp<::android::hidl::base::V1_0::IBase>& iface)>;
using BsConstructor = std::function<sp<::android::hidl::base::V1_0::IBase>(
    const sp<::android::hidl::base::V1_0::IBase>& iface)>;

extern ConcurrentMap<std::string, BnConstructor> gBnConstructorMap;
extern ConcurrentMap<std::string, BsConstructor> gBsConstructorMap;

// How the passthrough manager calls the HIDL_FETCH_I<Name> it found in an implementation library
// (fetch: the symbol's address). Each interface library registers one under its interface's
// descriptor that calls the entry as the function it is, I<Name>* (*)(const char*), and gives
// the object as an IBase: calling it through any other function type would be undefined.
using FetchAdapter = ::android::hidl::base::V1_0::IBase* (*)(void* fetch, const char* instance);
extern ConcurrentMap<std::string, FetchAdapter> gFetchAdapterMap;

// The live stub of each implementation object in this process.
extern ConcurrentMap<const ::android::hidl::base::V1_0::IBase*, wp<BHwBinder>> gBnMap;

// Scheduling of an implementation's stub (default 0, 0) and whether it asks for the caller's
// security context (default false).
extern ConcurrentMap<const ::android::hidl::base::V1_0::IBase*, SchedPrio> gServicePrioMap;
extern ConcurrentMap<const ::android::hidl::base::V1_0::IBase*, bool> gServiceSidMap;

// True once the maps above are destroyed at exit. A library still loaded then removes its
// factories only after that (its unload-time code runs after the runtime's static objects are
// gone), so removal checks this first and does nothing.
bool registriesGone();

}  // namespace details
}  // namespace hardware
}  // namespace android
