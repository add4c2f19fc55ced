// The call tests' fixture: a proxy over the stub of a local implementation, every call recorded on
// the way.
#pragma once

#include <gtest/gtest.h>
#include <utils/StrongPointer.h>

#include "WireRecorder.h"

namespace hidltest {

// Impl: the local implementation; Stub and Proxy: the generated BnHw and BpHw classes; Interface:
// what the proxy is used as.
template <typename Impl, typename Stub, typename Proxy, typename Interface>
class RecordedCall : public ::testing::Test {
  protected:
    void SetUp() override {
        impl = new Impl;
        wire = new RecordingBinder(new Stub(impl));
        proxy = new Proxy(wire);
    }
    ::android::sp<Impl> impl;
    ::android::sp<RecordingBinder> wire;
    ::android::sp<Interface> proxy;
};

}  // namespace hidltest
