#include <android/hidl/base/1.0/IBase.h>

#include <utils/misc.h>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

using ::android::hardware::hidl_array;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

const char* IBase::descriptor = "android.hidl.base@1.0::IBase";

// SHA-256 of the text "android.hidl.base@1.0::IBase".
const uint8_t kIBaseHash[32] = {0x98, 0x41, 0xc0, 0xe5, 0x0d, 0xc7, 0x48, 0x0b, 0x8a, 0xf8, 0x9d,
                                0xde, 0x3e, 0xcc, 0x65, 0xdb, 0xd3, 0x88, 0xb2, 0x06, 0x5c, 0xe2,
                                0x40, 0xe4, 0x30, 0xdb, 0x0a, 0x9d, 0xb8, 0xe7, 0x53, 0xe3};

Return<void> IBase::interfaceChain(interfaceChain_cb _hidl_cb) {
    _hidl_cb({IBase::descriptor});
    return Void();
}

Return<void> IBase::debug(const hidl_handle&, const hidl_vec<hidl_string>&) {
    return Void();
}

Return<void> IBase::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    _hidl_cb(IBase::descriptor);
    return Void();
}

Return<void> IBase::getHashChain(getHashChain_cb _hidl_cb) {
    _hidl_cb({hidl_array<uint8_t, 32>(kIBaseHash)});
    return Void();
}

Return<void> IBase::setHALInstrumentation() {
    return Void();
}

Return<bool> IBase::linkToDeath(const sp<::android::hardware::hidl_death_recipient>& recipient,
                                uint64_t) {
    return recipient != nullptr;
}

Return<void> IBase::ping() {
    return Void();
}

Return<void> IBase::getDebugInfo(getDebugInfo_cb _hidl_cb) {
    DebugInfo info{};
    info.pid = -1;
    info.ptr = 0;
    info.arch = kBuildArchitecture;
    _hidl_cb(info);
    return Void();
}

Return<void> IBase::notifySyspropsChanged() {
    ::android::report_sysprop_change();
    return Void();
}

Return<bool> IBase::unlinkToDeath(const sp<::android::hardware::hidl_death_recipient>& recipient) {
    return recipient != nullptr;
}

Return<sp<IBase>> IBase::castFrom(const sp<IBase>& parent, bool) {
    return parent;
}

std::string toString(const sp<IBase>& o) {
    if (o == nullptr)
        return "[null]";
    return std::string("[class or subclass of ") + IBase::descriptor + "]" +
           (o->isRemote() ? "@remote" : "@local");
}

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
