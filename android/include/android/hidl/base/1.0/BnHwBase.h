#pragma once

#include <string>

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlSupport.h>
#include <hwbinder/Binder.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

// Reserved transaction codes of the base interface's methods.
enum : uint32_t {
    kInterfaceChainCode = 0x0f43484e,         // CHN
    kDebugCode = 0x0f444247,                  // DBG
    kInterfaceDescriptorCode = 0x0f445343,    // DSC
    kGetHashChainCode = 0x0f485348,           // HSH
    kSetHALInstrumentationCode = 0x0f494e54,  // INT (oneway)
    kLinkToDeathCode = 0x0f4c5444,            // LTD
    kPingCode = 0x0f504e47,                   // PNG
    kGetDebugInfoCode = 0x0f524546,           // REF
    kNotifySyspropsChangedCode = 0x0f535953,  // SYS (oneway)
    kUnlinkToDeathCode = 0x0f555444,          // UTD
};

// Stub of an object: the binder that serves its calls. Interface stubs derive from it and pass
// it the codes they do not serve.
struct BnHwBase : public ::android::hardware::BHwBinder,
                  public ::android::hardware::details::HidlInstrumentor {
    explicit BnHwBase(const ::android::sp<IBase>& _hidl_impl);
    BnHwBase(const ::android::sp<IBase>& _hidl_impl, const std::string& HidlInstrumentor_package,
             const std::string& HidlInstrumentor_interface);
    ~BnHwBase() override;

    // The base interface's codes (checked against flag bit 0); any other code gives
    // UNKNOWN_TRANSACTION.
    ::android::status_t onTransact(uint32_t _hidl_code,
                                   const ::android::hardware::Parcel& _hidl_data,
                                   ::android::hardware::Parcel* _hidl_reply,
                                   uint32_t _hidl_flags = 0,
                                   TransactCallback _hidl_cb = nullptr) override;

    using Pure = IBase;
    using HidlInstrumentor::configureInstrumentation;

    ::android::sp<IBase> getImpl() const { return _hidl_mImpl; }

    // Statics of the base methods; each checks the "android.hidl.base@1.0::IBase" token first
    // (BAD_TYPE on a mismatch) and writes the Status and the results into the reply.
    static ::android::status_t _hidl_interfaceChain(BnHwBase* _hidl_this,
                                                    const ::android::hardware::Parcel& _hidl_data,
                                                    ::android::hardware::Parcel* _hidl_reply,
                                                    TransactCallback _hidl_cb);
    static ::android::status_t _hidl_debug(BnHwBase* _hidl_this,
                                           const ::android::hardware::Parcel& _hidl_data,
                                           ::android::hardware::Parcel* _hidl_reply,
                                           TransactCallback _hidl_cb);
    static ::android::status_t _hidl_interfaceDescriptor(
        BnHwBase* _hidl_this, const ::android::hardware::Parcel& _hidl_data,
        ::android::hardware::Parcel* _hidl_reply, TransactCallback _hidl_cb);
    static ::android::status_t _hidl_getHashChain(BnHwBase* _hidl_this,
                                                  const ::android::hardware::Parcel& _hidl_data,
                                                  ::android::hardware::Parcel* _hidl_reply,
                                                  TransactCallback _hidl_cb);
    static ::android::status_t _hidl_ping(BnHwBase* _hidl_this,
                                          const ::android::hardware::Parcel& _hidl_data,
                                          ::android::hardware::Parcel* _hidl_reply,
                                          TransactCallback _hidl_cb);
    static ::android::status_t _hidl_getDebugInfo(BnHwBase* _hidl_this,
                                                  const ::android::hardware::Parcel& _hidl_data,
                                                  ::android::hardware::Parcel* _hidl_reply,
                                                  TransactCallback _hidl_cb);
    static ::android::status_t _hidl_notifySyspropsChanged(
        BnHwBase* _hidl_this, const ::android::hardware::Parcel& _hidl_data,
        ::android::hardware::Parcel* _hidl_reply, TransactCallback _hidl_cb);

    // Served by the stub itself, never by the implementation.
    ::android::hardware::Return<void> ping();
    // pid and the stub's address on a debuggable build, else -1 and 0; the build's architecture.
    ::android::hardware::Return<void> getDebugInfo(IBase::getDebugInfo_cb _hidl_cb);

  private:
    ::android::sp<IBase> _hidl_mImpl;
};

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
