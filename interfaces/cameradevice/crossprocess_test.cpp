// The vendor camera-device callback across processes, the way a camera service calls it: the
// test process implements and registers the callback, another process finds it and makes every
// call, inherited ones included; then the other way round for the death of the callback's host.
#include <androidtest/ChildProcess.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/ServiceManagerProcess.h>
#include <cutils/native_handle.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidltest/DeathWatch.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vendor/orv/hardware/camera/device/1.0/BpHwZelCameraDeviceCallback.h>

#include <chrono>
#include <memory>

#include "test/TestZelCallback.h"

namespace cameratest {
namespace {

using namespace std::chrono_literals;

// Used twice in the death test: as the name to wait for, and inside the expected toString text. It
// must equal the descriptor the interface registers under, or the wait runs out after ten seconds.
constexpr const char* kDescriptor =
    "vendor.orv.hardware.camera.device@1.0::IZelCameraDeviceCallback";

// Every call a camera service makes, from the other process; the exit status counts failures.
int callEverything() {
    sp<IZelCameraDeviceCallback> cb = IZelCameraDeviceCallback::getService();
    // A local object would be called directly and prove nothing about the transport, so only a
    // remote one is accepted.
    if (cb == nullptr || !cb->isRemote())
        return 100;
    int failures = 0;
    auto check = [&](const Return<void>& r) { failures += r.isOk() ? 0 : 1; };
    int fds[2];
    if (::pipe(fds) != 0)
        return 101;
    // One descriptor and one int. The ints follow the descriptors in data, so data[0] is the
    // pipe's read end and data[1] the number 77, which the receiver prints as "fds 1 ints 77".
    native_handle_t* h = native_handle_create(1, 1);
    h->data[0] = fds[0];
    h->data[1] = 77;
    CameraFrameMetadata values;
    values.values = hidl_vec<int32_t>{-1, 0, 1};
    check(cb->notifyCallback(NotifyCallbackMsg::ERROR, 100, -100));
    check(cb->registerMemory(h, 1 << 20, 4));
    check(cb->unregisterMemory(2));
    check(cb->dataCallback(DataCallbackMsg::PREVIEW_FRAME, 1, 0, values));
    check(cb->dataCallbackTimestamp(DataCallbackMsg::VIDEO_FRAME, 1, 1, 1234567890123ll));
    check(cb->handleCallbackTimestamp(DataCallbackMsg::VIDEO_FRAME, h, 1, 2, -5));
    check(cb->handleCallbackTimestampBatch(DataCallbackMsg::VIDEO_FRAME,
                                           hidl_vec<HandleTimestampMessage>{{7, 8, 9}}));
    check(cb->ZelDataCallback(DataCallbackMsg::FRAME_METADATA, 3, 4, facesFrom({1, 2, 3})));
    // The empty case: no faces at all must arrive as a vector of size 0, not as an error.
    check(cb->ZelDataCallback(DataCallbackMsg::FRAME_METADATA, 5, 6, ZelCameraFrameMetadata{}));
    // Closes the read end held by the handle; the delete after it frees only the handle's memory.
    // The write end was never in the handle and needs its own close.
    native_handle_close(h);
    native_handle_delete(h);
    ::close(fds[1]);
    return failures;
}

TEST(CameraAcrossProcesses, ACameraServiceReachesEveryMethod) {
    // Declared before the child, so it is destroyed after it: the service manager outlives the
    // process that uses it.
    auto manager = std::make_unique<::android::test::ServiceManagerProcess>();
    ASSERT_TRUE(manager->running());
    // Forked before this process starts its threads.
    ::android::test::ChildProcess service(callEverything,
                                          ::android::test::ChildProcess::Start::kOnRelease);
    sp<TestZelCallback> impl = new TestZelCallback;
    ASSERT_EQ(impl->registerAsService(), ::android::OK);
    // The child is held back until the callback is registered, so its lookup finds the service.
    service.release();
    int status = service.wait(30000ms);
    // An exit status means something only after a normal exit; a child ended by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // One line per call in the order made, so a lost, repeated or reordered call fails the
    // comparison as surely as a changed argument. 1 << 20 shows up as 1048576.
    const std::vector<std::string> want = {
        "notifyCallback 1 100 -100",
        "registerMemory fds 1 ints 77 1048576 4",
        "unregisterMemory 2",
        "dataCallback 1 1 0 {.values = [3]{-1, 0, 1}}",
        "dataCallbackTimestamp 2 1 1 1234567890123",
        "handleCallbackTimestamp 2 fds 1 ints 77 1 2 -5",
        "handleCallbackTimestampBatch 2 {.memoryId = 7, .bufferIndex = 8, .timestamp = 9}",
        "ZelDataCallback 8 3 4 faces 3 " + toString(facesFrom({1, 2, 3})),
        "ZelDataCallback 8 5 6 faces 0 {.faces = [0]{}}",
    };
    EXPECT_EQ(impl->received(), want);
}

TEST(CameraAcrossProcesses, DeathOfTheHostTellsTheWholeCookie) {
    auto manager = std::make_unique<::android::test::ServiceManagerProcess>();
    ASSERT_TRUE(manager->running());
    ::android::test::ChildProcess host([] {
        sp<TestZelCallback> impl = new TestZelCallback;
        // If registration fails the child exits at once, and the parent notices because its wait
        // for the name times out.
        if (impl->registerAsService() != ::android::OK)
            return 1;
        ::android::hardware::joinRpcThreadpool();
        return 0;
    });
    ASSERT_TRUE(::android::test::waitForRegistration(kDescriptor, "default", 10s));
    sp<IZelCameraDeviceCallback> cb = IZelCameraDeviceCallback::getService();
    ASSERT_NE(cb, nullptr);
    std::vector<std::string> chain;
    ASSERT_TRUE(::android::test::interfaceChainOf(*cb, &chain));
    // The vendor interface, the platform callback it extends and IBase.
    EXPECT_EQ(chain.size(), 3u);
    EXPECT_EQ(toString(cb), std::string("[class or subclass of ") + kDescriptor + "]@remote");
    sp<::hidltest::DeathWatch> watch = new ::hidltest::DeathWatch;
    // Both 32-bit halves are nonzero, so a cookie cut to its low half would arrive as 0xdeadbeef
    // and fail the comparison.
    const uint64_t cookie = 0xc0ffee00deadbeefull;
    // Linked while the host still lives; the kill must come after it for the notice to be what is
    // tested.
    ASSERT_TRUE(cb->linkToDeath(watch, cookie));
    host.kill();
    ASSERT_TRUE(watch->waitForDeath());
    // Comparing the whole list also catches a notice delivered twice.
    EXPECT_EQ(watch->seen(), (std::vector<uint64_t>{cookie}));
}

}  // namespace
}  // namespace cameratest
