#include <hidl/HidlTransportSupport.h>

#include <cstring>

#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>

namespace android {
namespace hardware {

using ::android::hidl::base::V1_0::IBase;

void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin) {
    ProcessState::self()->setThreadPoolConfiguration(maxThreads, callerWillJoin);
}

void joinRpcThreadpool() {
    ProcessState::self()->startThreadPool();
    IPCThreadState::self()->joinThreadPool();
}

namespace details {

Return<bool> canCastInterface(IBase* interface, const char* castTo, bool) {
    if (interface == nullptr || castTo == nullptr)
        return false;
    if (strcmp(castTo, IBase::descriptor) == 0)
        return true;
    bool found = false;
    Return<void> ret = interface->interfaceChain([&](const hidl_vec<hidl_string>& chain) {
        for (const auto& d : chain) {
            if (d == castTo)
                found = true;
        }
    });
    if (!ret.isOk())
        return ret.getStatus();
    return found;
}

std::string getDescriptor(IBase* interface) {
    if (interface == nullptr)
        return "";
    std::string descriptor;
    Return<void> ret =
        interface->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; });
    return ret.isOk() ? descriptor : "";
}

sp<IBase> wrapPassthroughInternal(const sp<IBase>& iface) {
    if (iface == nullptr)
        return nullptr;
    if (iface->isRemote())
        return iface;
    std::string descriptor = getDescriptor(iface.get());
    if (descriptor.empty())
        return nullptr;
    BsConstructor factory = gBsConstructorMap.get(descriptor);
    if (!factory)
        return nullptr;
    return factory(iface);
}

}  // namespace details
}  // namespace hardware
}  // namespace android
