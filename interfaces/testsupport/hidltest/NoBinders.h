// Binder translation for parcels that carry no binder: none can be sent, and a received one names
// nothing in this process. Fuzz targets and wire tests decode their parcels with it.
#pragma once

#include <hwbinder/Binder.h>
#include <hwbinder/Parcel.h>

namespace hidltest {

struct NoBinders : public ::android::hardware::details::BinderCodec {
    ::android::status_t encode(const ::android::sp<::android::hardware::IBinder>&,
                               WireBinder*) override {
        return ::android::BAD_VALUE;
    }
    ::android::status_t decode(const WireBinder& in,
                               ::android::sp<::android::hardware::IBinder>* out) override {
        out->clear();
        return in.address.empty() ? ::android::OK : ::android::BAD_VALUE;
    }
};

}  // namespace hidltest
