#include <hidl/Static.h>

#include <atomic>

namespace android {
namespace hardware {
namespace details {

ConcurrentMap<std::string, BnConstructor> gBnConstructorMap;
ConcurrentMap<std::string, BsConstructor> gBsConstructorMap;
ConcurrentMap<std::string, FetchAdapter> gFetchAdapterMap;
ConcurrentMap<const ::android::hidl::base::V1_0::IBase*, wp<BHwBinder>> gBnMap;
ConcurrentMap<const ::android::hidl::base::V1_0::IBase*, SchedPrio> gServicePrioMap;
ConcurrentMap<const ::android::hidl::base::V1_0::IBase*, bool> gServiceSidMap;

namespace {
// Trivially destructible, so it can still be read after every static object has gone.
std::atomic<bool> gRegistriesGone{false};

// Made after the maps, so destroyed before them.
struct RegistriesWatch {
    ~RegistriesWatch() { gRegistriesGone.store(true); }
} gRegistriesWatch;
}  // namespace

bool registriesGone() {
    return gRegistriesGone.load();
}

}  // namespace details
}  // namespace hardware
}  // namespace android

namespace android {
namespace hardware {
namespace details {

void registerRuntimeFactories();

namespace {

// After the maps above, in this file, so that they exist when the factories go in.
struct RuntimeFactories {
    RuntimeFactories() { registerRuntimeFactories(); }
} gRuntimeFactories;

}  // namespace
}  // namespace details
}  // namespace hardware
}  // namespace android
