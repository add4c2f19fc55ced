// Includes one interface header only: what its methods take and give must then be usable as they
// are, without the client having to find and include their headers itself.
#include <gtest/gtest.h>
#include <vendor/orv/testing/child/1.0/IChild.h>

#include <string>

namespace {

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::orv::testing::base::V1_0::Point;
using ::vendor::orv::testing::child::V1_0::IChild;
using ::vendor::orv::testing::child::V1_0::IListener;

struct Listener : public IListener {
    Return<void> onEvent(const hidl_string& what, const Point& where) override {
        heard = std::string(what) + "@" + std::to_string(where.x);
        return Void();
    }
    std::string heard;
};

TEST(InterfaceHeader, InterfacesItsMethodsNameAreComplete) {
    sp<Listener> impl = new Listener;
    sp<IListener> listener = impl;
    // What IChild::getListener gives is an IListener the caller can call.
    ASSERT_TRUE(listener->onEvent("x", Point{4, 2}).isOk());
    EXPECT_EQ(impl->heard, "x@4");
    EXPECT_STREQ(IListener::descriptor, "vendor.orv.testing.child@1.0::IListener");
}

}  // namespace
