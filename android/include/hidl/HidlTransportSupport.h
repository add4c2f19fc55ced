#pragma once

#include <cstddef>
#include <string>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlSupport.h>
#include <hidl/Static.h>
#include <hidl/Status.h>

namespace android {
namespace hardware {

// Thread pool of the process's binder transport.
void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin);
// Never returns: the process serves calls.
void joinRpcThreadpool();

template <typename IType>
bool setMinSchedulerPolicy(const sp<IType>& service, int policy, int priority) {
    details::gServicePrioMap.set(service.get(), {policy, priority});
    return true;
}

namespace details {

// True when the object's interface chain holds castTo; a failed interfaceChain call gives its
// Status.
Return<bool> canCastInterface(::android::hidl::base::V1_0::IBase* interface, const char* castTo,
                              bool emitError = false);
// The object's interfaceDescriptor, or "" when the call fails.
std::string getDescriptor(::android::hidl::base::V1_0::IBase* interface);

// castFrom of a parent reference: null stays null; a failed chain query gives its Status when
// emitError is set, else null; an object whose chain lacks childIndicator gives null; a remote
// object a new BpChild over its binder; a local one itself.
template <typename IChild, typename IParent, typename BpChild, typename BpParent = void>
Return<sp<IChild>> castInterface(sp<IParent> parent, const char* childIndicator, bool emitError) {
    if (parent.get() == nullptr)
        return sp<IChild>(nullptr);
    Return<bool> canCast = canCastInterface(parent.get(), childIndicator, emitError);
    if (!canCast.isOk()) {
        if (emitError)
            return Return<sp<IChild>>(canCast.getStatus());
        return sp<IChild>(nullptr);
    }
    if (!canCast.withDefault(false))
        return sp<IChild>(nullptr);
    if (parent->isRemote()) {
        sp<IBinder> binder = toBinder<IParent>(parent);
        if (binder == nullptr)
            return sp<IChild>(nullptr);
        return sp<IChild>(new BpChild(binder));
    }
    return sp<IChild>(dynamic_cast<IChild*>(parent.get()));
}

// The implementation behind a stub as the interface IType whose transaction routine runs, or null
// when it is not one: a routine of a parent or a child interface may be handed the stub of an
// object of another interface, whose implementation it must not call.
template <typename IType>
IType* implementationAs(const ::android::hidl::base::V1_0::BnHwBase* stub) {
    if (stub == nullptr)
        return nullptr;
    return dynamic_cast<IType*>(stub->getImpl().get());
}

// A new passthrough wrapper of a local object from the factory registered for its descriptor;
// null stays null and a remote object is returned as it is. Null when there is no factory.
sp<::android::hidl::base::V1_0::IBase> wrapPassthroughInternal(
    const sp<::android::hidl::base::V1_0::IBase>& iface);
template <typename IType>
sp<::android::hidl::base::V1_0::IBase> wrapPassthrough(const sp<IType>& iface) {
    return wrapPassthroughInternal(iface);
}

}  // namespace details
}  // namespace hardware
}  // namespace android
