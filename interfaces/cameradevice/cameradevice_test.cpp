// The vendor camera-device callback in one process: its types and layouts, its identity beside
// the platform parent's, the seven inherited codes carried by the parent's proxy and stub
// routines and code 8 by its own, the stub's checks of the face list, and the passthrough wrapper.
#include <android/hardware/camera/device/1.0/BnHwCameraDeviceCallback.h>
#include <android/hardware/camera/device/1.0/BpHwCameraDeviceCallback.h>
#include <androidtest/ScriptedBinder.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/native_handle.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidltest/Identity.h>
#include <hidltest/RecordedCall.h>
#include <hidltest/WireChecks.h>
#include <vendor/orv/hardware/camera/device/1.0/BnHwZelCameraDeviceCallback.h>
#include <vendor/orv/hardware/camera/device/1.0/BpHwZelCameraDeviceCallback.h>
#include <vendor/orv/hardware/camera/device/1.0/BsZelCameraDeviceCallback.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test/TestZelCallback.h"

namespace cameratest {
namespace {

using ::android::OK;
using ::android::status_t;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_string;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Status;
using ::android::hardware::camera::device::V1_0::BnHwCameraDeviceCallback;
using ::android::hardware::camera::device::V1_0::BpHwCameraDeviceCallback;
using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;
using ::hidltest::RecordingBinder;
using ::vendor::orv::hardware::camera::device::V1_0::BnHwZelCameraDeviceCallback;
using ::vendor::orv::hardware::camera::device::V1_0::BpHwZelCameraDeviceCallback;
using ::vendor::orv::hardware::camera::device::V1_0::BsZelCameraDeviceCallback;

// Checks a camera callback interface that extends a platform one, so many tests set a child object
// beside a parent-only object. CameraCall sends the same inherited calls through a child proxy and
// a parent proxy, records both and compares them; code 8 is tested for the face list it carries.
// CameraStub writes code-8 requests by hand, so that the announced face count and the buffer
// behind it can disagree. TestZelCallback and TestParentCallback keep what they receive as text,
// which serves as evidence that a call arrived or was refused.
constexpr const char* kDescriptor =
    "vendor.orv.hardware.camera.device@1.0::IZelCameraDeviceCallback";
constexpr const char* kParent = "android.hardware.camera.device@1.0::ICameraDeviceCallback";
constexpr const char* kTag = "vendor.orv.hardware.camera.device@1.0::ZelCameraDeviceCallback";

// A face is 24 integers of 4 bytes without padding, which lets a test below treat it as a plain
// array of integers.
static_assert(sizeof(CameraFace) == 96 && alignof(CameraFace) == 4);
// Offsets are field positions times 4: score follows the four integers of rect at 16, smile_degree
// is number 12 at 48, and reye_blink is number 23 at 92, the last.
static_assert(offsetof(CameraFace, score) == 16 && offsetof(CameraFace, leftEye) == 24 &&
              offsetof(CameraFace, smile_degree) == 48 && offsetof(CameraFace, reye_blink) == 92);
// The metadata is one hidl_vec header: the pointer at 0 and the element count at 8.
static_assert(sizeof(ZelCameraFrameMetadata) == 16 && alignof(ZelCameraFrameMetadata) == 8);

// Writes the token into a fresh parcel and takes its bytes, so the tests need not know how a token
// is encoded.
std::vector<uint8_t> tokenBytes(const char* token) {
    Parcel p;
    p.writeInterfaceToken(token);
    return std::vector<uint8_t>(p.data(), p.data() + p.dataSize());
}
// The size is compared first because std::equal reads as many bytes from the stream as the prefix
// has.
bool startsWith(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& prefix) {
    return stream.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), stream.begin());
}

TEST(CameraTypes, TextAndEquality) {
    using ::vendor::orv::hardware::camera::device::V1_0::toString;
    // faceFrom(0) holds 0 to 23 in memory order, so a field printed out of place or left out
    // changes the text.
    EXPECT_EQ(toString(faceFrom(0)),
              "{.rect = [4]{0, 1, 2, 3}, .score = 4, .id = 5, .leftEye = [2]{6, 7}, "
              ".rightEye = [2]{8, 9}, .mouth = [2]{10, 11}, .smile_degree = 12, "
              ".smile_score = 13, .blink_detected = 14, .face_recognised = 15, .gaze_angle = 16, "
              ".updown_dir = 17, .leftright_dir = 18, .roll_dir = 19, .left_right_gaze = 20, "
              ".top_bottom_gaze = 21, .leye_blink = 22, .reye_blink = 23}");
    CameraFace negative = faceFrom(-1);
    // Negative values keep their sign. The 31 characters end in the middle of the fourth number.
    EXPECT_EQ(toString(negative).substr(0, 31), "{.rect = [4]{-100, -99, -98, -9");
    EXPECT_EQ(toString(ZelCameraFrameMetadata{}), "{.faces = [0]{}}");
    EXPECT_EQ(toString(facesFrom({0, 1})),
              "{.faces = [2]{" + toString(faceFrom(0)) + ", " + toString(faceFrom(1)) + "}}");

    // Every one of the 24 integers counts.
    for (int k = 0; k < 24; ++k) {
        // A fresh pair for each k, so that the two faces differ in integer k alone.
        CameraFace a = faceFrom(3), b = faceFrom(3);
        EXPECT_TRUE(a == b);
        reinterpret_cast<int32_t*>(&b)[k] = -7;
        EXPECT_TRUE(a != b) << k;
    }
    EXPECT_TRUE(facesFrom({1, 2}) == facesFrom({1, 2}));
    // The same faces in another order are not equal, nor is a shorter list that begins alike.
    EXPECT_TRUE(facesFrom({1, 2}) != facesFrom({2, 1}));
    EXPECT_TRUE(facesFrom({1, 2}) != facesFrom({1}));
}

TEST(CameraInterface, IdentityBesideTheParent) {
    sp<TestZelCallback> impl = new TestZelCallback;
    ::hidltest::expectLocalIdentity(*impl, {kDescriptor, kParent, "android.hidl.base@1.0::IBase"});
    EXPECT_EQ(std::string(ICameraDeviceCallback::descriptor), kParent);
    // The parent's digest is the one the parent reports for itself.
    sp<TestParentCallback> parent = new TestParentCallback;
    ::hidltest::expectLocalIdentity(*parent, {kParent, "android.hidl.base@1.0::IBase"});
    // The parent is at index 1 in the child's chain and at index 0 in its own.
    EXPECT_TRUE(::hidltest::hashAt(*impl, 1) == ::hidltest::hashAt(*parent, 0));
#ifdef HIDLTEST_OPENSSL
    EXPECT_TRUE(::hidltest::hashAt(*impl, 0) == ::hidltest::definitionDigest(CAMERA_HAL));
    EXPECT_TRUE(::hidltest::hashAt(*impl, 1) == ::hidltest::definitionDigest(PARENT_HAL));
#endif
    EXPECT_EQ(toString(sp<IZelCameraDeviceCallback>(impl)),
              std::string("[class or subclass of ") + kDescriptor + "]@local");
}

TEST(CameraInterface, CastsAcceptOnlyObjectsOfThisPackage) {
    sp<TestZelCallback> impl = new TestZelCallback;
    sp<TestParentCallback> parent = new TestParentCallback;
    // castFrom returns its pointer wrapped in a Return; the declared return type unwraps it, so
    // the results compare directly with null.
    auto cast = [](const sp<ICameraDeviceCallback>& p) -> sp<IZelCameraDeviceCallback> {
        return IZelCameraDeviceCallback::castFrom(p);
    };
    EXPECT_EQ(cast(impl).get(), impl.get());
    // An object that implements the parent alone must not be taken for a child, or its missing
    // method could be called.
    EXPECT_EQ(cast(parent), nullptr);
    EXPECT_EQ(cast(nullptr), nullptr);
    EXPECT_EQ(static_cast<sp<IZelCameraDeviceCallback>>(
                  IZelCameraDeviceCallback::castFrom(sp<IBase>(impl)))
                  .get(),
              impl.get());
    EXPECT_EQ(static_cast<sp<IZelCameraDeviceCallback>>(
                  IZelCameraDeviceCallback::castFrom(sp<IBase>(parent))),
              nullptr);
    // A remote parent reference of a child object is wrapped in a new child proxy.
    sp<ICameraDeviceCallback> remote =
        new BpHwCameraDeviceCallback(new BnHwZelCameraDeviceCallback(impl));
    sp<IZelCameraDeviceCallback> child = cast(remote);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isRemote());
    // The cast made a proxy of the child's class, which can send code 8; the parent proxy it was
    // given cannot.
    EXPECT_NE(dynamic_cast<BpHwZelCameraDeviceCallback*>(child.get()), nullptr);
    sp<ICameraDeviceCallback> remoteParent =
        new BpHwCameraDeviceCallback(new BnHwCameraDeviceCallback(parent));
    // Being remote is not enough: the object behind this proxy does not report the child's
    // interface, so the cast gives null.
    EXPECT_EQ(cast(remoteParent), nullptr);
}

// A child proxy over the child stub, and a parent proxy over a parent stub, both recorded.
class CameraCall
    : public ::hidltest::RecordedCall<TestZelCallback, BnHwZelCameraDeviceCallback,
                                      BpHwZelCameraDeviceCallback, IZelCameraDeviceCallback> {
  protected:
    void SetUp() override {
        // The base builds impl, wire and proxy for the child; the parent's counterparts are added
        // here.
        RecordedCall::SetUp();
        parentImpl = new TestParentCallback;
        parentWire = new RecordingBinder(new BnHwCameraDeviceCallback(parentImpl));
        parentProxy = new BpHwCameraDeviceCallback(parentWire);
        // A pipe supplies a real descriptor for the handle to carry. Its read end goes into the
        // handle and its write end is closed at once.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[1]);
        // One descriptor and two integers; data holds the descriptors first and the integers after
        // them.
        handle = native_handle_create(1, 2);
        handle->data[0] = fds[0];
        handle->data[1] = 41;
        handle->data[2] = -42;
    }
    void TearDown() override {
        // Closing reads the descriptors out of the handle, so it must come before the handle is
        // freed. Neither call does the work of the other.
        native_handle_close(handle);
        native_handle_delete(handle);
    }
    // The seven inherited methods, the same arguments for either interface.
    std::vector<std::function<Return<void>(ICameraDeviceCallback&)>> inherited() {
        // A local copy of the pointer, so the lambdas capture the handle and not the fixture. They
        // must run before TearDown frees it.
        native_handle_t* h = handle;
        return {
            [](ICameraDeviceCallback& c) {
                return c.notifyCallback(NotifyCallbackMsg::SHUTTER, -1, 7);
            },
            [h](ICameraDeviceCallback& c) { return c.registerMemory(h, 4096, 3); },
            [](ICameraDeviceCallback& c) { return c.unregisterMemory(9); },
            [](ICameraDeviceCallback& c) {
                // The metadata is a local that lives until the call returns, which is long enough
                // because the call is synchronous.
                CameraFrameMetadata m;
                m.values = hidl_vec<int32_t>{5, -6};
                return c.dataCallback(DataCallbackMsg::FRAME_METADATA, 1, 2, m);
            },
            [](ICameraDeviceCallback& c) {
                // A negative time wider than 32 bits, so that truncation or a lost sign would
                // show; the next call uses the largest 64-bit value.
                return c.dataCallbackTimestamp(DataCallbackMsg::VIDEO_FRAME, 3, 4,
                                               -0x123456789abll);
            },
            [h](ICameraDeviceCallback& c) {
                return c.handleCallbackTimestamp(DataCallbackMsg::VIDEO_FRAME, h, 5, 6,
                                                 0x7fffffffffffffffll);
            },
            [](ICameraDeviceCallback& c) {
                // Two messages with different numbers, the last one negative, so that a mixed-up
                // order or a lost sign is noticed.
                hidl_vec<HandleTimestampMessage> batch{{1, 2, 3}, {4, 5, -6}};
                return c.handleCallbackTimestampBatch(DataCallbackMsg::PREVIEW_FRAME, batch);
            },
        };
    }
    sp<TestParentCallback> parentImpl;
    // Sits between parentProxy and the parent's stub, as wire does for the child, so the requests
    // can be compared.
    sp<RecordingBinder> parentWire;
    sp<ICameraDeviceCallback> parentProxy;
    // Owned by the fixture: created in SetUp, lent to the calls and released in TearDown.
    native_handle_t* handle = nullptr;
};

// Codes 1 to 7 of the child are the parent's requests, byte for byte, and reach the
// implementation through the parent's stub routines.
TEST_F(CameraCall, InheritedCodesAreThePlatformParentsCalls) {
    auto calls = inherited();
    for (size_t i = 0; i < calls.size(); ++i) {
        // Each lambda takes the parent interface by reference, so the same call runs on either
        // proxy.
        ASSERT_TRUE(calls[i](*proxy).isOk()) << i;
        ASSERT_TRUE(calls[i](*parentProxy).isOk()) << i;
    }
    EXPECT_EQ(impl->received(), parentImpl->received());
    EXPECT_EQ(impl->received()[0], "notifyCallback 2 -1 7");
    // The text counts the descriptors instead of naming their numbers, which may change when a
    // handle is passed on.
    EXPECT_EQ(impl->received()[1], "registerMemory fds 1 ints 41 -42 4096 3");
    auto child = wire->calls(), parent = parentWire->calls();
    // Both sizes are settled before the loop below indexes the records.
    ASSERT_EQ(child.size(), 7u);
    ASSERT_EQ(parent.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(child[i].code, i + 1);
        EXPECT_EQ(child[i].flags, 0u);
        // Even on the child's wire an inherited request names the parent's interface, which is
        // what the parent's stub routine checks for.
        EXPECT_TRUE(startsWith(child[i].request.stream, tokenBytes(kParent))) << i;
        EXPECT_EQ(::hidltest::wireText(child[i].request), ::hidltest::wireText(parent[i].request))
            << i;
    }
}

TEST_F(CameraCall, FacesTravelAsOneChildBuffer) {
    for (size_t count : {0u, 1u, 3u}) {
        std::vector<int32_t> seeds;
        // Seeds 1 to count, so each face in the list has different contents.
        for (size_t i = 0; i < count; ++i)
            seeds.push_back(int32_t(i) + 1);
        ZelCameraFrameMetadata m = facesFrom(seeds);
        ASSERT_TRUE(proxy->ZelDataCallback(DataCallbackMsg::FRAME_METADATA, 11, 12, m).isOk());
        // toString(m) spells out each integer of each face, so a match covers the contents as well
        // as the count.
        EXPECT_EQ(impl->received().back(),
                  "ZelDataCallback 8 11 12 faces " + std::to_string(count) + " " + toString(m));
        auto call = wire->calls().back();
        EXPECT_EQ(call.code, 8u);
        EXPECT_EQ(call.flags, 0u);
        EXPECT_TRUE(startsWith(call.request.stream, tokenBytes(kDescriptor)));
        const auto& objects = call.request.objects;
        // There are two objects even for an empty list: the child buffer is still sent, with a
        // length of 0.
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_TRUE(::hidltest::isTopBuffer(objects[0], 16));
        // The faces lie in one block linked at offset 0 of the header: three of them make 288
        // bytes.
        EXPECT_TRUE(::hidltest::isChild(objects[1], 0, 0, 96 * count));
        uint32_t wireCount = 0;
        // The count follows the 8 bytes that hold the pointer.
        std::memcpy(&wireCount, objects[0].bytes.data() + 8, 4);
        EXPECT_EQ(wireCount, count);
        // The reply holds the status alone.
        EXPECT_TRUE(call.reply.objects.empty());
    }
}

TEST_F(CameraCall, TraceNamesOfOwnAndInheritedCodes) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    ASSERT_TRUE(proxy->unregisterMemory(1).isOk());
    ASSERT_TRUE(proxy->ZelDataCallback(DataCallbackMsg::PREVIEW_FRAME, 0, 0, {}).isOk());
    // An inherited call is traced under the parent's name on both sides, and the child's own
    // method under the child's.
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::ICameraDeviceCallback::unregisterMemory::client",
                                   "HIDL::ICameraDeviceCallback::unregisterMemory::server",
                                   "HIDL::IZelCameraDeviceCallback::ZelDataCallback::client",
                                   "HIDL::IZelCameraDeviceCallback::ZelDataCallback::server",
                               }));
    EXPECT_EQ(traces.endCount(), 4u);
}

// Inherited and own codes alike: a failure is the call's status; the status alone is a reply.
TEST(CameraFailedReply, IsTheCallsStatus) {
    for (const auto& bad : ::android::test::badReplies()) {
        sp<IZelCameraDeviceCallback> proxy =
            new BpHwZelCameraDeviceCallback(new ::android::test::ScriptedBinder(bad.script));
        // These methods return nothing, so a reply that holds a status and no results is complete
        // for them. The same script makes processAtCmd fail, since that method expects a response.
        EXPECT_EQ(proxy->notifyCallback(NotifyCallbackMsg::ERROR, 0, 0).isOk(), bad.resultsMissing)
            << bad.what;
        EXPECT_EQ(proxy->ZelDataCallback(DataCallbackMsg::FRAME_METADATA, 0, 0, {}).isOk(),
                  bad.resultsMissing)
            << bad.what;
    }
}

// The routines check the object behind the stub they are run for: the child's routine on the
// stub of a parent-only object fails before anything is read, and calls nothing.
TEST(CameraStubRoutines, CheckTheObjectTheyCall) {
    sp<TestParentCallback> parent = new TestParentCallback;
    sp<BnHwCameraDeviceCallback> parentStub = new BnHwCameraDeviceCallback(parent);
    // A complete, valid code-8 request, so the failure can only come from the type of object
    // behind the stub.
    Parcel zel;
    zel.writeInterfaceToken(kDescriptor);
    zel.writeUint32(1);
    zel.writeUint32(2);
    zel.writeUint32(3);
    ZelCameraFrameMetadata none;
    ::hidlgen::writeTop(zel, none);
    Parcel reply;
    EXPECT_EQ(BnHwZelCameraDeviceCallback::_hidl_ZelDataCallback(parentStub.get(), zel, &reply,
                                                                 [](Parcel&) {}),
              ::android::BAD_TYPE);
    EXPECT_TRUE(parent->received().empty());
    // The parent's routine on the child's stub reaches the child.
    sp<TestZelCallback> impl = new TestZelCallback;
    sp<BnHwZelCameraDeviceCallback> childStub = new BnHwZelCameraDeviceCallback(impl);
    Parcel unregister;
    // The parent's routine expects the parent's token, although the stub and object it runs on are
    // the child's.
    unregister.writeInterfaceToken(kParent);
    unregister.writeUint32(4);
    EXPECT_EQ(BnHwCameraDeviceCallback::_hidl_unregisterMemory(childStub.get(), unregister, &reply,
                                                               [](Parcel&) {}),
              OK);
    EXPECT_EQ(impl->received(), (std::vector<std::string>{"unregisterMemory 4"}));
}

// Requests written by hand, as the transport would deliver them.
class CameraStub : public ::testing::Test {
  protected:
    // The stub is called without a proxy, since a proxy would not send a count that disagrees with
    // its data.
    void SetUp() override {
        impl = new TestZelCallback;
        stub = new BnHwZelCameraDeviceCallback(impl);
    }
    // A code-8 request whose header announces `count` faces and whose child holds `bytes`.
    void writeFaces(Parcel& data, const char* token, uint32_t count, size_t bytes) {
        data.writeInterfaceToken(token);
        // Three plain arguments come before the faces; an accepted request shows them as
        // "ZelDataCallback 1 2 3".
        data.writeUint32(1);
        data.writeUint32(2);
        data.writeUint32(3);
        // The buffer's size is independent of count, which is what lets a case announce more or
        // fewer faces than it sends.
        faces.assign(bytes, 0);
        std::memset(header, 0, sizeof header);
        // Offset 8 is where a hidl_vec keeps its element count; the rest of the header stays zero.
        std::memcpy(header + 8, &count, 4);
        size_t h = 0, child = 0;
        data.writeBuffer(header, sizeof header, &h);
        // Linked at offset 0, the place of the vector's data pointer.
        data.writeEmbeddedBuffer(faces.data(), faces.size(), &child, h, 0);
    }
    status_t send(uint32_t code, const Parcel& data) {
        reply.freeData();
        return stub->transact(code, data, &reply, 0, [](Parcel&) {});
    }
    sp<TestZelCallback> impl;
    sp<BnHwZelCameraDeviceCallback> stub;
    // Stands in for a ZelCameraFrameMetadata, so it has the same 16 bytes and alignment of 8. Like
    // faces, it is a member because the parcel refers to it until the request has been sent.
    alignas(8) uint8_t header[16];
    std::vector<uint8_t> faces;
    Parcel reply;
};

TEST_F(CameraStub, TokensAndDirectionOfEveryCode) {
    Parcel wrong;
    // Code 8 belongs to the child, so the parent's token is refused even though the object
    // implements both.
    writeFaces(wrong, kParent, 0, 0);
    EXPECT_EQ(send(8, wrong), static_cast<status_t>(0x80000001));
    Parcel right;
    writeFaces(right, kDescriptor, 0, 0);
    // The parcel carries the child's token, which codes 1 to 7 would reject, yet each code answers
    // with the status for a one-way request. The direction is therefore checked before the token.
    for (uint32_t code = 1; code <= 8; ++code) {
        EXPECT_EQ(stub->onTransact(code, right, &reply, IBinder::FLAG_ONEWAY, nullptr),
                  static_cast<status_t>(0x80000000))
            << code;
    }
    // An inherited code checks the parent's token.
    Parcel unregisterWithChildToken;
    unregisterWithChildToken.writeInterfaceToken(kDescriptor);
    unregisterWithChildToken.writeUint32(5);
    // Code 3 is unregisterMemory, inherited from the parent, so here the child's token is the
    // wrong one.
    EXPECT_EQ(send(3, unregisterWithChildToken), static_cast<status_t>(0x80000001));
    EXPECT_TRUE(impl->received().empty());
    Parcel unregister;
    unregister.writeInterfaceToken(kParent);
    unregister.writeUint32(5);
    EXPECT_EQ(send(3, unregister), OK);
    // The parcel that was refused eight times as one-way is now accepted, so its contents were
    // valid all along.
    EXPECT_EQ(send(8, right), OK);
    EXPECT_EQ(impl->received(),
              (std::vector<std::string>{"unregisterMemory 5",
                                        "ZelDataCallback 1 2 3 faces 0 {.faces = [0]{}}"}));
}

// The count comes from the sender: count times 96 must not wrap, and must be the size of the
// child buffer that arrived, before anything reads a face.
TEST_F(CameraStub, FaceCountIsCheckedAgainstTheChildBuffer) {
    struct Case {
        uint32_t count;
        size_t bytes;
        bool accepted;
    };
    // One face with 96 bytes is the sole match. Two faces need 192 bytes, one face needs more than
    // 0, and none needs exactly 0. 44739243 * 96 is 2^32 + 32, so a product kept in 32 bits would
    // equal the 32 bytes sent and let the huge count through.
    const Case cases[] = {
        {1, 96, true},           {2, 96, false},        {1, 0, false},
        {0, 96, false},          {44739243, 32, false},  // 44739243 * 96 wraps to 32 in 32 bits
        {0xffffffff, 96, false},
    };
    for (const auto& c : cases) {
        Parcel data;
        writeFaces(data, kDescriptor, c.count, c.bytes);
        // The implementation is shared by the cases and keeps its history, so each case checks how
        // much the list grew.
        size_t before = impl->received().size();
        status_t result = send(8, data);
        EXPECT_EQ(result == OK, c.accepted) << c.count << " " << c.bytes;
        EXPECT_EQ(impl->received().size(), before + (c.accepted ? 1 : 0)) << c.count;
    }
}

TEST(CameraPassthrough, EveryMethodUnderTheChildsName) {
    sp<TestZelCallback> impl = new TestZelCallback;
    sp<IZelCameraDeviceCallback> wrapper = new BsZelCameraDeviceCallback(impl);
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    ASSERT_TRUE(wrapper->notifyCallback(NotifyCallbackMsg::FOCUS, 1, 2).isOk());
    ASSERT_TRUE(
        wrapper->ZelDataCallback(DataCallbackMsg::FRAME_METADATA, 3, 4, facesFrom({9})).isOk());
    // The wrapper traces the inherited method under the child's name too, whereas the proxy and
    // stub use the parent's.
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IZelCameraDeviceCallback::notifyCallback::passthrough",
                                   "HIDL::IZelCameraDeviceCallback::ZelDataCallback::passthrough",
                               }));
    EXPECT_EQ(traces.endCount(), 2u);
    auto got = impl->received();
    ASSERT_EQ(got.size(), 2u);
    // FOCUS is recorded by its number, 4, followed by the two arguments.
    EXPECT_EQ(got[0], "notifyCallback 4 1 2");
    EXPECT_EQ(got[1], "ZelDataCallback 8 3 4 faces 1 " + toString(facesFrom({9})));
}

TEST(CameraLookup, PassthroughObjectIsWrapped) {
    ::hidltest::expectPassthroughWrapped<IZelCameraDeviceCallback, BsZelCameraDeviceCallback>(
        new TestZelCallback);
}

// An object of the parent interface only is not this package's.
TEST(CameraLookup, MessagesCarryTheInterfaceName) {
    ::hidltest::expectIncompatibleServiceRefused(
        [] { return IZelCameraDeviceCallback::tryGetService() == nullptr; }, kDescriptor, kTag,
        "IZelCameraDeviceCallback", new TestParentCallback);
}

}  // namespace
}  // namespace cameratest
