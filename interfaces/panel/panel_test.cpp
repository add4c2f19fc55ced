// The display-configuration interface in one process: types and their layouts, the interface
// class's identity, every method through proxy and stub with its code and arguments recorded,
// the stub's checks, a received bool that is neither 0 nor 1, and the passthrough wrapper.
#include <androidtest/ScriptedBinder.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidltest/Identity.h>
#include <hidltest/RecordedCall.h>
#include <hidltest/StubFuzz.h>
#include <hidltest/WireChecks.h>
#include <vendor/panel/setup/1.0/BnHwDisplayConfig.h>
#include <vendor/panel/setup/1.0/BpHwDisplayConfig.h>
#include <vendor/panel/setup/1.0/BsDisplayConfig.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "test/TestDisplayConfig.h"

namespace paneltest {
namespace {

using ::android::OK;
using ::android::status_t;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_string;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Status;
using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;
using ::vendor::panel::setup::V1_0::BnHwDisplayConfig;
using ::vendor::panel::setup::V1_0::BpHwDisplayConfig;
using ::vendor::panel::setup::V1_0::BsDisplayConfig;
using ::vendor::panel::setup::V1_0::toString;

constexpr const char* kDescriptor = "vendor.panel.setup@1.0::IDisplayConfig";
constexpr const char* kTag = "vendor.panel.setup@1.0::DisplayConfig";

// The same sizes and offsets in a process of either word size.
static_assert(sizeof(DisplayAttributes) == 28 && alignof(DisplayAttributes) == 4);
// Three 4-byte fields put xDpi at 12. With isYuv at 24, bytes 25 to 27 are padding that rounds the
// size up to 28. The tests below patch bytes 24 and 26 directly and depend on these offsets.
static_assert(offsetof(DisplayAttributes, xDpi) == 12 &&
              offsetof(DisplayAttributes, panelType) == 20 &&
              offsetof(DisplayAttributes, isYuv) == 24);
// The vector takes the first 16 bytes and the three floats the next 12. Four bytes of padding then
// bring 28 up to 32, a multiple of the alignment of 8.
static_assert(sizeof(DisplayHDRCapabilities) == 32 && alignof(DisplayHDRCapabilities) == 8);
static_assert(offsetof(DisplayHDRCapabilities, maxLuminance) == 16 &&
              offsetof(DisplayHDRCapabilities, minLuminance) == 24);
static_assert(sizeof(DisplayType) == 4 && sizeof(DisplayPortType) == 4);

// Two overloads are covered. One takes an enum value and gives its exact name or, failing that,
// hex; the other takes an integer and reads it as a set of bits.
TEST(PanelTypes, EnumText) {
    EXPECT_EQ(toString(DisplayType::INVALID), "INVALID");
    EXPECT_EQ(toString(static_cast<DisplayType>(7)), "0x7");
    EXPECT_EQ(toString(DisplayExternalStatus::EXTERNAL_RESUME), "EXTERNAL_RESUME");
    EXPECT_EQ(toString(DisplayDynRefreshRateOp::SET_BINDER_DYN_REFRESH_RATE),
              "SET_BINDER_DYN_REFRESH_RATE");
    EXPECT_EQ(toString(DisplayPortType::DISPLAY_PORT_DP), "DISPLAY_PORT_DP");
    // A negative value without a name is printed as its unsigned 32-bit pattern, not with a minus
    // sign.
    EXPECT_EQ(toString(static_cast<DisplayPortType>(-2)), "0xfffffffe");
    struct Case {
        std::function<std::string(int32_t)> text;
        int32_t value;
        const char* want;
    };
    // A name is listed when all its bits are set in the value, so a zero enumerator appears in
    // every row and overlapping names appear together. Bits that no listed name covers follow in
    // hex: 9 gives the names for 0 and 1, then 0x8. INVALID, being -1, needs all 32 bits.
    const Case cases[] = {
        {toString<DisplayType>, 0, "DISPLAY_PRIMARY (0)"},
        {toString<DisplayType>, 3, "DISPLAY_PRIMARY | DISPLAY_EXTERNAL | DISPLAY_VIRTUAL (0x3)"},
        {toString<DisplayType>, 4, "DISPLAY_PRIMARY | 0x4 (0x4)"},
        {toString<DisplayType>, -1,
         "INVALID | DISPLAY_PRIMARY | DISPLAY_EXTERNAL | DISPLAY_VIRTUAL (0xffffffff)"},
        {toString<DisplayPortType>, 7,
         "DISPLAY_PORT_DEFAULT | DISPLAY_PORT_DSI | DISPLAY_PORT_DTV | DISPLAY_PORT_WRITEBACK | "
         "DISPLAY_PORT_LVDS | DISPLAY_PORT_EDP | DISPLAY_PORT_DP (0x7)"},
        {toString<DisplayPortType>, 5,
         "DISPLAY_PORT_DEFAULT | DISPLAY_PORT_DSI | DISPLAY_PORT_LVDS | DISPLAY_PORT_EDP (0x5)"},
        {toString<DisplayExternalStatus>, 2, "EXTERNAL_OFFLINE | EXTERNAL_PAUSE (0x2)"},
        {toString<DisplayDynRefreshRateOp>, 9,
         "DISABLE_METADATA_DYN_REFRESH_RATE | ENABLE_METADATA_DYN_REFRESH_RATE | 0x8 (0x9)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text(c.value), c.want) << c.value;
}

TEST(PanelTypes, StructureText) {
    DisplayAttributes a = attributesFor(1, DisplayType::DISPLAY_PRIMARY);
    EXPECT_EQ(toString(a),
              "{.vsyncPeriod = 16666667, .xRes = 1080, .yRes = 2160, .xDpi = 403.250000, "
              ".yDpi = 160.000000, .panelType = DISPLAY_PORT_DSI, .isYuv = 1}");
    // The second text covers the fallbacks inside a structure: an unnamed port type becomes hex,
    // and the largest vsyncPeriod stays unsigned rather than turning into -1.
    a.isYuv = false;
    a.panelType = static_cast<DisplayPortType>(9);
    a.vsyncPeriod = 0xffffffff;
    EXPECT_EQ(toString(a),
              "{.vsyncPeriod = 4294967295, .xRes = 1080, .yRes = 2160, .xDpi = 403.250000, "
              ".yDpi = 160.000000, .panelType = 0x9, .isYuv = 0}");
    DisplayHDRCapabilities caps;
    capabilitiesFor(DisplayType::DISPLAY_PRIMARY, &caps);
    EXPECT_EQ(toString(caps),
              "{.supportedHdrTypes = [3]{1, 2, -3}, .maxLuminance = 500.500000, "
              ".maxAvgLuminance = 250.250000, .minLuminance = 0.062500}");
    capabilitiesFor(DisplayType::DISPLAY_EXTERNAL, &caps);
    // 27 characters reach just past the closing brace of the empty list, so the luminance values
    // of this display don't matter here.
    EXPECT_EQ(toString(caps).substr(0, 27), "{.supportedHdrTypes = [0]{}");
}

TEST(PanelTypes, Equality) {
    DisplayAttributes a = attributesFor(2, DisplayType::DISPLAY_PRIMARY), b = a;
    EXPECT_TRUE(a == b);
    reinterpret_cast<uint8_t*>(&b)[26] = 0x5a;  // padding is not compared
    EXPECT_TRUE(a == b);
    // The two zeros differ in their bits but compare equal as floats, so comparing the structures
    // byte by byte would fail here.
    b.xDpi = -0.0f;
    a.xDpi = 0.0f;
    EXPECT_TRUE(a == b);
    // NaN is unequal to itself, so structures that hold the same NaN still differ.
    a.yDpi = b.yDpi = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(a != b);
    // Both sides are set afresh because the NaN would keep them unequal and hide the effect of
    // isYuv.
    b = a = attributesFor(2, DisplayType::DISPLAY_PRIMARY);
    b.isYuv = true;
    EXPECT_TRUE(a != b);

    DisplayHDRCapabilities x, y;
    capabilitiesFor(DisplayType::DISPLAY_PRIMARY, &x);
    capabilitiesFor(DisplayType::DISPLAY_PRIMARY, &y);
    EXPECT_TRUE(x == y);
    // The same three types in another order are a different list; the next case is a shorter list
    // with an equal beginning.
    y.supportedHdrTypes = hidl_vec<int32_t>{2, 1, -3};
    EXPECT_TRUE(x != y);
    y.supportedHdrTypes = hidl_vec<int32_t>{1, 2};
    EXPECT_TRUE(x != y);
    // The list is made equal again so that minLuminance alone decides the result.
    y.supportedHdrTypes = x.supportedHdrTypes;
    y.minLuminance = 0.5f;
    EXPECT_TRUE(x != y);
}

TEST(PanelInterface, LocalIdentity) {
    sp<TestDisplayConfig> impl = new TestDisplayConfig;
    ::hidltest::expectLocalIdentity(*impl, {kDescriptor, "android.hidl.base@1.0::IBase"});
#ifdef HIDLTEST_OPENSSL
    // Index 0 is the display interface's own hash. It is compared with a digest computed from the
    // definition under PANEL_HAL, so a definition that changes without its hash fails here.
    EXPECT_TRUE(::hidltest::hashAt(*impl, 0) == ::hidltest::definitionDigest(PANEL_HAL));
#endif
    EXPECT_EQ(toString(sp<IDisplayConfig>(impl)),
              std::string("[class or subclass of ") + kDescriptor + "]@local");
    // A cast of an object that implements the interface gives back the same object, not a wrapper
    // around it.
    EXPECT_EQ(static_cast<sp<IDisplayConfig>>(IDisplayConfig::castFrom(sp<IBase>(impl))).get(),
              impl.get());
    // A plain IBase doesn't name the display interface in its chain, so the cast gives null.
    EXPECT_EQ(static_cast<sp<IDisplayConfig>>(IDisplayConfig::castFrom(sp<IBase>(new IBase))),
              nullptr);
}

// A proxy over the stub of a local implementation, every call recorded on the way.
class PanelCall : public ::hidltest::RecordedCall<TestDisplayConfig, BnHwDisplayConfig,
                                                  BpHwDisplayConfig, IDisplayConfig> {
  protected:
    // The last call's code, with flags 0 and the implementation reached with `line`.
    void expectCall(uint32_t code, const std::string& line) {
        // Only the newest call is looked at, so this must follow directly after the call it
        // checks; calls from earlier in the same test do no harm.
        auto calls = wire->calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().code, code) << line;
        EXPECT_EQ(calls.back().flags, 0u) << line;
        auto received = impl->received();
        // Guards back() on an empty list. An ASSERT leaves only this helper, so the calling test
        // still goes on to its next step.
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), line);
    }
};

TEST_F(PanelCall, ScalarMethodsCarryTheirArgumentsAndCode) {
    // One row per method that returns a plain int32_t. The codes absent from the table, 1, 4, 5,
    // 7, 9, 15 and 17, belong to methods that answer through a callback and have tests of their
    // own.
    struct Case {
        std::function<Return<int32_t>(IDisplayConfig&)> call;
        uint32_t code;
        const char* line;
        int32_t result;
    };
    const Case cases[] = {
        {[](IDisplayConfig& p) {
             return p.setSecondayDisplayStatus(DisplayType::DISPLAY_VIRTUAL,
                                               DisplayExternalStatus::EXTERNAL_PAUSE);
         },
         2, "setSecondayDisplayStatus 2 2", 34},
        {[](IDisplayConfig& p) {
             // INVALID has to arrive as -1, which shows that the enum keeps its sign on the way.
             return p.configureDynRefeshRate(DisplayDynRefreshRateOp::INVALID, 90);
         },
         3, "configureDynRefeshRate -1 90", 91},
        {[](IDisplayConfig& p) { return p.setActiveConfig(DisplayType::DISPLAY_EXTERNAL, 4); }, 6,
         "setActiveConfig 1 4", 13},
        {[](IDisplayConfig& p) { return p.setPanelBrightness(200); }, 8, "setPanelBrightness 200",
         -200},
        {[](IDisplayConfig& p) {
             // The counterpart for an unsigned argument: all 32 bits set must arrive as 4294967295
             // and not as -1.
             return p.minHdcpEncryptionLevelChanged(DisplayType::DISPLAY_EXTERNAL, 0xffffffff);
         },
         10, "minHdcpEncryptionLevelChanged 1 4294967295", 999},
        {[](IDisplayConfig& p) { return p.refreshScreen(); }, 11, "refreshScreen", 11},
        {[](IDisplayConfig& p) {
             return p.controlPartialUpdate(DisplayType::DISPLAY_VIRTUAL, true);
         },
         12, "controlPartialUpdate 2 1", 5},
        {[](IDisplayConfig& p) { return p.toggleScreenUpdate(false); }, 13, "toggleScreenUpdate 0",
         -13},
        {[](IDisplayConfig& p) { return p.setIdleTimeout(70); }, 14, "setIdleTimeout 70", 35},
        {[](IDisplayConfig& p) { return p.setCameraLaunchStatus(1); }, 16,
         "setCameraLaunchStatus 1", 17},
    };
    for (const auto& c : cases) {
        Return<int32_t> ret = c.call(*proxy);
        // The status comes first, because the value of a failed Return must not be read.
        ASSERT_TRUE(ret.isOk()) << c.line;
        EXPECT_EQ(int32_t(ret), c.result) << c.line;
        expectCall(c.code, c.line);
    }
}

TEST_F(PanelCall, CallbackMethodsDeliverBothResults) {
    // The three variables are shared by all the calls below and keep the previous answer until a
    // callback overwrites them.
    int32_t ret = 0;
    bool flag = false;
    uint32_t value = 0;
    ASSERT_TRUE(proxy
                    ->isDisplayConnected(DisplayType::DISPLAY_PRIMARY,
                                         [&](int32_t r, bool c) {
                                             ret = r;
                                             flag = c;
                                         })
                    .isOk());
    EXPECT_EQ(ret, 100);
    EXPECT_TRUE(flag);
    expectCall(1, "isDisplayConnected 0");
    ASSERT_TRUE(proxy
                    ->getConfigCount(DisplayType::DISPLAY_VIRTUAL,
                                     [&](int32_t r, uint32_t n) {
                                         ret = r;
                                         value = n;
                                     })
                    .isOk());
    EXPECT_EQ(value, 5u);
    expectCall(4, "getConfigCount 2");
    ASSERT_TRUE(proxy
                    ->getActiveConfig(DisplayType::DISPLAY_EXTERNAL,
                                      [&](int32_t r, uint32_t n) {
                                          ret = r;
                                          value = n;
                                      })
                    .isOk());
    EXPECT_EQ(ret, -2);
    // The value uses the top bit, so a result read through a narrower type would not match.
    EXPECT_EQ(value, 0xfffffff1u);
    expectCall(5, "getActiveConfig 1");
    // Sets the state that the next call reads back. This setter becomes the last recorded call for
    // a moment, and expectCall below sees only the getter.
    ASSERT_TRUE(proxy->setPanelBrightness(77).isOk());
    ASSERT_TRUE(proxy
                    ->getPanelBrightness([&](int32_t r, uint32_t n) {
                        ret = r;
                        value = n;
                    })
                    .isOk());
    EXPECT_EQ(value, 77u);
    expectCall(9, "getPanelBrightness");
    ASSERT_TRUE(proxy
                    ->displayBWTransactionPending([&](int32_t r, bool p) {
                        ret = r;
                        flag = p;
                    })
                    .isOk());
    EXPECT_EQ(ret, 17);
    EXPECT_TRUE(flag);
    expectCall(17, "displayBWTransactionPending");
}

TEST_F(PanelCall, AttributesComeBackInOneBufferAfterTheUint32FirstRequest) {
    DisplayAttributes got{};
    int32_t ret = 0;
    ASSERT_TRUE(proxy
                    ->getDisplayAttributes(3, DisplayType::DISPLAY_EXTERNAL,
                                           [&](int32_t r, const DisplayAttributes& a) {
                                               ret = r;
                                               got = a;
                                           })
                    .isOk());
    EXPECT_EQ(ret, 3);
    EXPECT_TRUE(got == attributesFor(3, DisplayType::DISPLAY_EXTERNAL)) << toString(got);
    expectCall(7, "getDisplayAttributes 3 1");
    // Taken as a copy of the newest record, so it remains usable independently of the list
    // returned by calls().
    auto call = wire->calls().back();
    // The uint32 stands before the display type: the last eight bytes are 3, then 1.
    const auto& s = call.request.stream;
    // The stream begins with the interface token, so the arguments are found from its end. The
    // size is checked first because the copy below starts eight bytes before the end.
    ASSERT_GE(s.size(), 8u);
    uint32_t tail[2];
    std::memcpy(tail, s.data() + s.size() - 8, 8);
    EXPECT_EQ(tail[0], 3u);
    EXPECT_EQ(tail[1], 1u);
    // Scalar arguments lie in the stream itself; only the reply uses a buffer object.
    EXPECT_TRUE(call.request.objects.empty());
    ASSERT_EQ(call.reply.objects.size(), 1u);
    EXPECT_TRUE(::hidltest::isTopBuffer(call.reply.objects[0], 28));
    // The implementation's isYuv is true for config 3, and byte 24 must show it as exactly 1.
    EXPECT_EQ(call.reply.objects[0].bytes[24], 1);  // isYuv
}

TEST_F(PanelCall, HdrCapabilitiesCarryTheirTypesAsAChildBuffer) {
    // The primary display has three HDR types and the external one has none. This covers a 12-byte
    // child and an empty one.
    for (DisplayType dpy : {DisplayType::DISPLAY_PRIMARY, DisplayType::DISPLAY_EXTERNAL}) {
        DisplayHDRCapabilities want, got;
        capabilitiesFor(dpy, &want);
        ASSERT_TRUE(proxy
                        ->getHDRCapabilities(
                            dpy, [&](int32_t, const DisplayHDRCapabilities& c) { got = c; })
                        .isOk());
        EXPECT_TRUE(got == want) << toString(got);
        auto call = wire->calls().back();
        EXPECT_EQ(call.code, 15u);
        const auto& objects = call.reply.objects;
        // There are two objects even for the empty list: a vector without elements still sends its
        // child, with size 0.
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_TRUE(::hidltest::isTopBuffer(objects[0], 32));
        // The parent is object 0 and the offset is 0, because the vector is the first field of the
        // structure. Each type adds four bytes.
        EXPECT_TRUE(::hidltest::isChild(objects[1], 0, 0, 4 * want.supportedHdrTypes.size()));
    }
}

TEST_F(PanelCall, RefreshScreenSendsOnlyTheToken) {
    // The value returned also proves that the call reached the implementation and was not answered
    // on the way.
    ASSERT_EQ(int32_t(proxy->refreshScreen()), 11);
    // The expected bytes come from a parcel that holds nothing but the token, so any argument or
    // stray padding in the request would make the streams differ.
    Parcel tokenOnly;
    tokenOnly.writeInterfaceToken(kDescriptor);
    auto call = wire->calls().back();
    EXPECT_EQ(call.request.stream,
              std::vector<uint8_t>(tokenOnly.data(), tokenOnly.data() + tokenOnly.dataSize()));
    EXPECT_TRUE(call.request.objects.empty());
}

TEST_F(PanelCall, EmptyCallbacksSendNothing) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    // All seven callback methods are called with a null callback, which the proxy must refuse
    // before it starts a trace or a transaction.
    const Return<void> rets[] = {
        proxy->isDisplayConnected(DisplayType::DISPLAY_PRIMARY, nullptr),
        proxy->getConfigCount(DisplayType::DISPLAY_PRIMARY, nullptr),
        proxy->getActiveConfig(DisplayType::DISPLAY_PRIMARY, nullptr),
        proxy->getDisplayAttributes(0, DisplayType::DISPLAY_PRIMARY, nullptr),
        proxy->getPanelBrightness(nullptr),
        proxy->getHDRCapabilities(DisplayType::DISPLAY_PRIMARY, nullptr),
        proxy->displayBWTransactionPending(nullptr),
    };
    for (const auto& ret : rets) {
        EXPECT_EQ(ret.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(ret.getStatus().exceptionMessage(), "Null synchronous callback passed.");
    }
    // The three checks cover the whole path: nothing was sent, no trace section was opened, and
    // the implementation was not reached.
    EXPECT_TRUE(wire->calls().empty());
    EXPECT_TRUE(traces.begins().empty());
    EXPECT_TRUE(impl->received().empty());
}

TEST_F(PanelCall, ClientAndServerTraceNames) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    EXPECT_TRUE(proxy->setIdleTimeout(1).isOk());
    ASSERT_TRUE(proxy
                    ->getHDRCapabilities(DisplayType::DISPLAY_PRIMARY,
                                         [](int32_t, const DisplayHDRCapabilities&) {})
                    .isOk());
    // Proxy and stub run in one process here, so the server's section opens inside the client's
    // and comes second for each call.
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IDisplayConfig::setIdleTimeout::client",
                                   "HIDL::IDisplayConfig::setIdleTimeout::server",
                                   "HIDL::IDisplayConfig::getHDRCapabilities::client",
                                   "HIDL::IDisplayConfig::getHDRCapabilities::server",
                               }));
    // Four sections were opened, and each must be closed again, also for the method that answers
    // through a callback.
    EXPECT_EQ(traces.endCount(), 4u);
}

// A bool byte of 2 in the attributes never reaches the client's callback.
TEST(PanelReceivedBool, ByteOtherThanZeroOrOneFailsTheRead) {
    // The two valid bytes are included to show that the check doesn't refuse good replies.
    for (uint8_t isYuv : {0, 1, 2, 0xff}) {
        DisplayAttributes sent = attributesFor(0, DisplayType::DISPLAY_PRIMARY);
        // The byte is copied in raw, since an assignment to the bool would turn 2 or 0xff into 1.
        std::memcpy(reinterpret_cast<uint8_t*>(&sent) + 24, &isYuv, 1);
        // The script answers in the order the proxy reads: status, the int32 result, then the
        // structure's buffer. It captures `sent` by reference, which works because the call is
        // made within the same iteration.
        sp<::android::test::ScriptedBinder> server =
            new ::android::test::ScriptedBinder([&](Parcel* reply) {
                ::android::hardware::writeToParcel(Status::ok(), reply);
                reply->writeInt32(0);
                size_t handle = 0;
                return reply->writeBuffer(&sent, sizeof sent, &handle);
            });
        sp<IDisplayConfig> proxy = new BpHwDisplayConfig(server);
        bool called = false;
        auto ret = proxy->getDisplayAttributes(
            0, DisplayType::DISPLAY_PRIMARY,
            [&](int32_t, const DisplayAttributes& a) { called = a.isYuv == (isYuv == 1); });
        EXPECT_EQ(ret.isOk(), isYuv <= 1) << int(isYuv);
        EXPECT_EQ(called, isYuv <= 1) << int(isYuv);
    }
}

// A failed transaction or an error status is the call's status, and no callback runs; a good
// status without its results fails the read.
TEST(PanelFailedReply, IsTheCallsStatusAndNoCallbackRuns) {
    // Every kind of bad reply is tried on a method with a callback and on one with a plain result,
    // as the two read their replies differently.
    for (const auto& bad : ::android::test::badReplies()) {
        sp<IDisplayConfig> proxy =
            new BpHwDisplayConfig(new ::android::test::ScriptedBinder(bad.script));
        bool called = false;
        auto caps = proxy->getHDRCapabilities(
            DisplayType::DISPLAY_PRIMARY,
            [&](int32_t, const DisplayHDRCapabilities&) { called = true; });
        EXPECT_FALSE(caps.isOk()) << bad.what;
        EXPECT_FALSE(called) << bad.what;
        EXPECT_FALSE(proxy->setIdleTimeout(5).isOk()) << bad.what;
        // Only this case has a known exception to compare; it must reach the caller unchanged.
        if (bad.what == "error status") {
            EXPECT_EQ(caps.getStatus().exceptionCode(), Status::EX_SECURITY);
        }
    }
}

// Structures that hold bools are checked wherever they arrive, elements of a vector included.
TEST(PanelReceivedBool, EveryElementOfAVectorIsChecked) {
    for (uint8_t isYuv : {1, 2}) {
        // Two elements are used and only the second is altered, so a check that stopped at the
        // first would accept the bad vector.
        hidl_vec<DisplayAttributes> sent{attributesFor(0, DisplayType::DISPLAY_PRIMARY),
                                         attributesFor(1, DisplayType::DISPLAY_PRIMARY)};
        // Element 1 starts at byte 28 of the array, so the patched byte is number 28 + 24 = 52
        // there.
        std::memcpy(reinterpret_cast<uint8_t*>(&sent[1]) + 24, &isYuv, 1);
        Parcel written;
        ASSERT_EQ(::hidlgen::writeTop(written, sent), OK);
        // As received: the bytes cross into a parcel of their own.
        ::hidltest::NoBinders codec;
        std::vector<uint8_t> bytes;
        std::vector<int> fds;
        using ::android::hardware::details::BinderCodec;
        ASSERT_EQ(BinderCodec::serialize(written, &codec, &bytes, &fds), OK);
        // Reading from a separate parcel matters: its contents come only from the serialized
        // bytes, as they would after a real transfer, and not from the objects of the sender.
        Parcel received;
        ASSERT_EQ(BinderCodec::deserialize(bytes.data(), bytes.size(), {}, &codec, &received), OK);
        const hidl_vec<DisplayAttributes>* got = nullptr;
        // The read succeeds for byte 1 and must fail for byte 2, although the result code is the
        // only thing compared.
        EXPECT_EQ(::hidlgen::readTop(received, got) == OK, isYuv == 1) << int(isYuv);
    }
}

// Requests written by hand, as the transport would deliver them.
class PanelStub : public ::testing::Test {
  protected:
    // There is no proxy here. The tests call the stub directly, which lets them send requests that
    // a proxy would never build.
    void SetUp() override {
        impl = new TestDisplayConfig;
        stub = new BnHwDisplayConfig(impl);
    }
    // Clears what an earlier send left in the shared reply, then sends with flags 0. The empty
    // function takes the reply parcel and ignores it, as these tests judge the returned status
    // alone.
    status_t send(uint32_t code, const Parcel& data) {
        reply.freeData();
        return stub->transact(code, data, &reply, 0, [](Parcel&) {});
    }
    sp<TestDisplayConfig> impl;
    sp<BnHwDisplayConfig> stub;
    Parcel reply;
};

TEST_F(PanelStub, EveryCodeRefusesTheOnewayFlagUnread) {
    for (uint32_t code = 1; code <= 17; ++code) {
        Parcel data;
        // The token is right, and two integers are as many as any of the plain methods take, so
        // the oneway flag is what each request is refused for.
        data.writeInterfaceToken(kDescriptor);
        data.writeInt32(0);
        data.writeInt32(0);
        // Calls onTransact itself rather than going through send, in order to pass the flag and to
        // give no reply function.
        EXPECT_EQ(stub->onTransact(code, data, &reply, IBinder::FLAG_ONEWAY, nullptr),
                  static_cast<status_t>(0x80000000))
            << code;
        // A position of 0 means that not even the token was read before the refusal.
        EXPECT_EQ(data.dataPosition(), 0u) << code;
    }
    EXPECT_TRUE(impl->received().empty());
}

TEST_F(PanelStub, WrongTokenAndShortRequestsAreRefused) {
    // The argument for code 1 is complete, so the foreign token is the only cause of the refusal.
    // It has a status of its own, one higher than that for the oneway flag.
    Parcel other;
    other.writeInterfaceToken("vendor.panel.setup@1.0::IOther");
    other.writeInt32(0);
    EXPECT_EQ(send(1, other), static_cast<status_t>(0x80000001));
    Parcel shortOfOne;
    shortOfOne.writeInterfaceToken(kDescriptor);
    shortOfOne.writeInt32(0);  // setActiveConfig without its uint32
    EXPECT_NE(send(6, shortOfOne), OK);
    // Neither the wrong token nor the missing argument may let a call through to the
    // implementation.
    EXPECT_TRUE(impl->received().empty());
    Parcel unknown;
    unknown.writeInterfaceToken(kDescriptor);
    // 18 is one past the last method code, so the correct token doesn't help.
    EXPECT_EQ(send(18, unknown), ::android::UNKNOWN_TRANSACTION);
}

using PanelStubDeathTest = PanelStub;

TEST_F(PanelStubDeathTest, ResultCallbackMustRunExactlyOnce) {
    // The fast style forks the running process, so the child starts with the stub, the parcels and
    // the callback mode as they stand at that point.
    GTEST_FLAG_SET(death_test_style, "fast");
    Parcel count;
    count.writeInterfaceToken(kDescriptor);
    count.writeInt32(0);
    Parcel pending;
    pending.writeInterfaceToken(kDescriptor);
    // Set in the parent before the fork, so the child inherits it. Only the child dies, which
    // leaves the fixture usable for the second case.
    impl->callback = TestDisplayConfig::Callback::Never;
    EXPECT_DEATH(send(4, count), "getConfigCount: _hidl_cb not called, but must be called once\\.");
    impl->callback = TestDisplayConfig::Callback::Twice;
    EXPECT_DEATH(send(17, pending),
                 "displayBWTransactionPending: _hidl_cb called a second time, "
                 "but must be called once\\.");
}

// The wrapper calls the implementation directly. Each call therefore has a single passthrough
// section instead of a client and a server one.
TEST(PanelPassthrough, ForwardsWithItsOwnTraces) {
    sp<TestDisplayConfig> impl = new TestDisplayConfig;
    sp<IDisplayConfig> wrapper = new BsDisplayConfig(impl);
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    EXPECT_EQ(int32_t(wrapper->toggleScreenUpdate(true)), 13);
    DisplayAttributes got{};
    ASSERT_TRUE(wrapper
                    ->getDisplayAttributes(1, DisplayType::DISPLAY_VIRTUAL,
                                           [&](int32_t, const DisplayAttributes& a) { got = a; })
                    .isOk());
    EXPECT_TRUE(got == attributesFor(1, DisplayType::DISPLAY_VIRTUAL));
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IDisplayConfig::toggleScreenUpdate::passthrough",
                                   "HIDL::IDisplayConfig::getDisplayAttributes::passthrough",
                               }));
    // Counted before the null callback below, so the two sections belong to the two forwarded
    // calls.
    EXPECT_EQ(traces.endCount(), 2u);
    auto empty = wrapper->getPanelBrightness(nullptr);
    EXPECT_EQ(empty.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
    // Still two calls: the wrapper refuses the null callback itself and doesn't pass it on.
    EXPECT_EQ(impl->received().size(), 2u);
}

TEST(PanelLookup, PassthroughObjectIsWrapped) {
    ::hidltest::expectPassthroughWrapped<IDisplayConfig, BsDisplayConfig>(new TestDisplayConfig);
}

// The service offered is a plain IBase, which is not a display configuration, so the lookup must
// give null rather than an object of the wrong interface.
TEST(PanelLookup, MessagesCarryTheInterfaceName) {
    ::hidltest::expectIncompatibleServiceRefused(
        [] { return IDisplayConfig::tryGetService() == nullptr; }, kDescriptor, kTag,
        "IDisplayConfig", new IBase);
}

}  // namespace
}  // namespace paneltest
