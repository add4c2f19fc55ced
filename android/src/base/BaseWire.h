#pragma once

#include <cstdint>

#include <android/hidl/base/1.0/types.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlSupport.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace hardware {
namespace details {

// Wire forms of the base interface's arguments and results: a 16-byte header buffer, its
// elements as a child at offset 0, and each string's characters as a child of the elements.
status_t writeStringVector(const hidl_vec<hidl_string>& v, Parcel* parcel);
status_t readStringVector(const Parcel& parcel, const hidl_vec<hidl_string>** out);
status_t writeString(const hidl_string& s, Parcel* parcel);
status_t readString(const Parcel& parcel, const hidl_string** out);
status_t writeHashChain(const hidl_vec<hidl_array<uint8_t, 32>>& v, Parcel* parcel);
status_t readHashChain(const Parcel& parcel, const hidl_vec<hidl_array<uint8_t, 32>>** out);
status_t writeDebugInfo(const ::android::hidl::base::V1_0::DebugInfo& info, Parcel* parcel);
status_t readDebugInfo(const Parcel& parcel, const ::android::hidl::base::V1_0::DebugInfo** out);

}  // namespace details
}  // namespace hardware
}  // namespace android
