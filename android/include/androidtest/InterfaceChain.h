// The interface chain an object reports, collected for tests that compare it whole.
#pragma once

#include <android/hidl/base/1.0/IBase.h>

#include <string>
#include <vector>

namespace android {
namespace test {

// False when the call itself fails.
inline bool interfaceChainOf(::android::hidl::base::V1_0::IBase& obj,
                             std::vector<std::string>* chain) {
    chain->clear();
    return obj
        .interfaceChain(
            [&](const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& c) {
                for (const auto& d : c)
                    chain->push_back(d);
            })
        .isOk();
}

}  // namespace test
}  // namespace android
