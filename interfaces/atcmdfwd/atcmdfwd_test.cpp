// The AT-command forwarding interface in one process: types and their wire layout, the interface
// class's identity, proxy and stub over the runtime's in-process transport with every request
// and reply recorded, the stub's checks, the passthrough wrapper and the lookup messages.
#include <androidtest/LogRecorder.h>
#include <androidtest/ScriptedBinder.h>
#include <androidtest/ScriptedServiceManager.h>
#include <androidtest/ServiceManagerOverride.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidlgen/Interface.h>
#include <hidltest/Identity.h>
#include <hidltest/RecordedCall.h>
#include <hidltest/WireChecks.h>
#include <hidltest/WireRecorder.h>
#include <log/log.h>
#include <vendor/orv/hardware/radio/atcmdfwd/1.0/BnHwAtCmdFwd.h>
#include <vendor/orv/hardware/radio/atcmdfwd/1.0/BpHwAtCmdFwd.h>
#include <vendor/orv/hardware/radio/atcmdfwd/1.0/BsAtCmdFwd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "test/TestAtCmdFwd.h"

namespace atcmdtest {
namespace {

using ::android::OK;
using ::android::status_t;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Status;
using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::AtCmdTokenNumMax;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::BnHwAtCmdFwd;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::BpHwAtCmdFwd;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::BsAtCmdFwd;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::toString;

// Takes the AT-command interface from its text forms and memory layout through proxy, stub and
// passthrough wrapper to service lookup. AtCmdCall sends through a proxy into the stub of a
// TestAtCmdFwd, whose response spells out the whole command, so comparing it with spell(cmd)
// reveals a changed or swapped member. AtCmdStub bypasses the proxy and hands the stub parcels it
// wrote itself, which lets it send malformed ones. The implementation's call counter tells whether
// a refused request got that far.
constexpr const char* kDescriptor = "vendor.orv.hardware.radio.atcmdfwd@1.0::IAtCmdFwd";
constexpr const char* kTag = "vendor.orv.hardware.radio.atcmdfwd@1.0::AtCmdFwd";

// The layouts a peer of any word size relies on.
static_assert(sizeof(AtCmdToken) == 712 && offsetof(AtCmdToken, items) == 8);
// The name takes 16 bytes, so opCode is at 16, and the token is aligned to 24. Its items start 8
// bytes in, so item i lies at 32 + 16 i, and the size is 24 + 8 + 44 * 16 = 736. The wire checks
// below use these offsets.
static_assert(sizeof(AtCmd) == 736 && offsetof(AtCmd, opCode) == 16 &&
              offsetof(AtCmd, token) == 24);
// The 4-byte result is padded to 8 so that the 16-byte text is aligned.
static_assert(sizeof(AtCmdResponse) == 24 && offsetof(AtCmdResponse, response) == 8);
static_assert(sizeof(AtCmdTokenNumMax) == 4 && sizeof(AtCmdResult) == 4);

// There are two text forms: the plain toString names one exact value or prints hex, while the
// template form takes the value as a set of bits and lists the names contained in it.
TEST(AtCmdTypes, EnumAndBitfieldText) {
    EXPECT_EQ(toString(AtCmdTokenNumMax::ATCMD_TOKEN_NUM_MAX), "ATCMD_TOKEN_NUM_MAX");
    EXPECT_EQ(toString(static_cast<AtCmdTokenNumMax>(43)), "0x2b");
    EXPECT_EQ(toString<AtCmdTokenNumMax>(44u), "ATCMD_TOKEN_NUM_MAX (0x2c)");
    // 44 is 0x2c and all of its bits are set in 45, so the name is listed and the remaining bit
    // follows as 0x1.
    EXPECT_EQ(toString<AtCmdTokenNumMax>(45u), "ATCMD_TOKEN_NUM_MAX | 0x1 (0x2d)");
    // 4 is just one of the bits of 44. A name needs all of its bits present, so the value stays a
    // bare number.
    EXPECT_EQ(toString<AtCmdTokenNumMax>(4u), "0x4 (0x4)");
    struct Case {
        int32_t value;
        const char* single;
        const char* bits;
    };
    // ATCMD_RESULT_ERROR is 0, and a name without bits is contained in any value, so it heads each
    // bit text. For -1 the names account for the bits of 3, which leaves 0xfffffffc.
    const Case cases[] = {
        {0, "ATCMD_RESULT_ERROR", "ATCMD_RESULT_ERROR (0)"},
        {1, "ATCMD_RESULT_OK", "ATCMD_RESULT_ERROR | ATCMD_RESULT_OK (0x1)"},
        {2, "ATCMD_RESULT_OTHER", "ATCMD_RESULT_ERROR | ATCMD_RESULT_OTHER (0x2)"},
        {3, "0x3", "ATCMD_RESULT_ERROR | ATCMD_RESULT_OK | ATCMD_RESULT_OTHER (0x3)"},
        {-1, "0xffffffff",
         "ATCMD_RESULT_ERROR | ATCMD_RESULT_OK | ATCMD_RESULT_OTHER | 0xfffffffc (0xffffffff)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(static_cast<AtCmdResult>(c.value)), c.single) << c.value;
        EXPECT_EQ(toString<AtCmdResult>(c.value), c.bits) << c.value;
    }
}

TEST(AtCmdTypes, TextListsEverySlot) {
    AtCmd cmd;
    cmd.name = "AT";
    cmd.opCode = 3;
    // A num of 0 with a text in slot 1 shows that printing does not stop at num.
    cmd.token.num = 0;
    cmd.token.items[1] = "x";
    std::string items;
    for (int i = 0; i < 44; ++i)
        items += std::string(i ? ", " : "") + (i == 1 ? "\"x\"" : "\"\"");
    EXPECT_EQ(toString(cmd),
              "{.name = \"AT\", .opCode = 3, .token = {.num = 0, .items = [44]{" + items + "}}}");
    AtCmdResponse r;
    r.result = AtCmdResult::ATCMD_RESULT_OTHER;
    r.response = "OK";
    EXPECT_EQ(toString(r), "{.result = ATCMD_RESULT_OTHER, .response = \"OK\"}");
}

TEST(AtCmdTypes, EqualityLooksAtEverySlotWhateverNumSays) {
    AtCmd a = sampleCommand(2), b = sampleCommand(2);
    EXPECT_TRUE(a == b);
    b.token.items[43] = "other";  // beyond num, still compared
    EXPECT_TRUE(a.token != b.token);
    EXPECT_TRUE(a != b);
    // Copying a back undoes the previous change, so each comparison rests on a single difference.
    b = a;
    b.token.num = 3;
    EXPECT_TRUE(a != b);
    b = a;
    b.opCode = 8;
    EXPECT_TRUE(a != b);
    b = a;
    b.name = hidl_string("AT+CSQ\0x", 8);  // texts compare up to their first zero byte
    EXPECT_TRUE(a == b);
    AtCmdResponse r1, r2;
    r1.result = r2.result = AtCmdResult::ATCMD_RESULT_OK;
    r1.response = r2.response = "fine";
    EXPECT_TRUE(r1 == r2);
    r2.result = AtCmdResult::ATCMD_RESULT_ERROR;
    EXPECT_TRUE(r1 != r2);
}

TEST(AtCmdInterface, LocalIdentity) {
    sp<TestAtCmdFwd> impl = new TestAtCmdFwd;
    ::hidltest::expectLocalIdentity(*impl, {kDescriptor, "android.hidl.base@1.0::IBase"});
#ifdef HIDLTEST_OPENSSL
    EXPECT_TRUE(::hidltest::hashAt(*impl, 0) == ::hidltest::definitionDigest(ATCMD_HAL));
#endif
    EXPECT_EQ(toString(sp<IAtCmdFwd>(impl)),
              std::string("[class or subclass of ") + kDescriptor + "]@local");
    // For a local object the cast returns the very same pointer, not a proxy around it.
    EXPECT_EQ(static_cast<sp<IAtCmdFwd>>(IAtCmdFwd::castFrom(sp<IBase>(impl))).get(), impl.get());
    // A bare IBase does not have this interface in its chain, so the cast yields null.
    EXPECT_EQ(static_cast<sp<IAtCmdFwd>>(IAtCmdFwd::castFrom(sp<IBase>(new IBase))), nullptr);
}

// A proxy over the stub of a local implementation, every call recorded on the way.
class AtCmdCall
    : public ::hidltest::RecordedCall<TestAtCmdFwd, BnHwAtCmdFwd, BpHwAtCmdFwd, IAtCmdFwd> {};

// num is carried as it stands, also past the number of slots, and never sizes anything.
TEST_F(AtCmdCall, NumTravelsUnchangedAndEverySlotWithIt) {
    // No slots, some, exactly all 44, one too many and the largest value; the response must be
    // complete for each.
    for (uint32_t num : {0u, 2u, 44u, 45u, 0xffffffffu}) {
        AtCmd cmd = sampleCommand(num);
        AtCmdResponse got;
        int called = 0;
        ASSERT_TRUE(proxy
                        ->processAtCmd(cmd,
                                       [&](const AtCmdResponse& r) {
                                           // The assignment copies the text, because the response
                                           // is lent for the length of the callback while got is
                                           // read after it.
                                           got = r;
                                           ++called;
                                       })
                        .isOk());
        EXPECT_EQ(called, 1);
        EXPECT_EQ(got.result, AtCmdResult::ATCMD_RESULT_OK);
        EXPECT_EQ(std::string(got.response), spell(cmd)) << num;
    }
}

TEST_F(AtCmdCall, RequestAndReplyLayout) {
    AtCmd cmd = sampleCommand(0);
    // An empty text still travels as a buffer of its own, one byte long for the terminator.
    cmd.token.items[5] = "";
    ASSERT_TRUE(proxy->processAtCmd(cmd, [](const AtCmdResponse&) {}).isOk());
    auto calls = wire->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 1u);
    EXPECT_EQ(calls[0].flags, 0u);
    // The command's buffer, its name at offset 0, then all 44 items at 32 + 16 i.
    const auto& req = calls[0].request.objects;
    // One buffer for the command, one for the name and 44 for the items make 46.
    ASSERT_EQ(req.size(), 46u);
    EXPECT_TRUE(::hidltest::isTopBuffer(req[0], 736));
    // The arguments are the parent's index, the offset of the pointer within it and the length:
    // the six characters of "AT+CSQ" and a terminator.
    EXPECT_TRUE(::hidltest::isChild(req[1], 0, 0, 7));
    EXPECT_EQ(std::string(req[1].bytes.begin(), req[1].bytes.end()), std::string("AT+CSQ", 7));
    for (size_t i = 0; i < 44; ++i) {
        // Rebuilds the text sampleCommand put in slot i, apart from the emptied slot 5. The last
        // slot lies at 32 + 16 * 43 = 720 and ends at 736, the end of the command.
        std::string text = i == 5 ? "" : "t" + std::to_string(i);
        EXPECT_TRUE(::hidltest::isChild(req[2 + i], 0, 32 + 16 * i, text.size() + 1)) << i;
    }
    uint32_t opCode = 0;
    // Read from the raw bytes at offset 16, so the check does not go through the code that decodes
    // a command.
    std::memcpy(&opCode, req[0].bytes.data() + 16, 4);
    EXPECT_EQ(opCode, 7u);
    // The reply: the response's buffer and its text at offset 8.
    const auto& rep = calls[0].reply.objects;
    ASSERT_EQ(rep.size(), 2u);
    EXPECT_TRUE(::hidltest::isTopBuffer(rep[0], 24));
    EXPECT_TRUE(::hidltest::isChild(rep[1], 0, 8, spell(cmd).size() + 1));
    int32_t result = -1;
    std::memcpy(&result, rep[0].bytes.data(), 4);
    // The implementation answers ATCMD_RESULT_OK, which is 1, for an opCode other than 0, and the
    // sample has 7.
    EXPECT_EQ(result, 1);
}

TEST_F(AtCmdCall, EmptyCallbackSendsNothing) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    // The proxy must refuse a null callback before it opens a trace section or writes a request,
    // because the call would have nowhere to deliver its response.
    auto ret = proxy->processAtCmd(sampleCommand(1), nullptr);
    EXPECT_EQ(ret.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(ret.getStatus().exceptionMessage(), "Null synchronous callback passed.");
    EXPECT_TRUE(wire->calls().empty());
    EXPECT_TRUE(traces.begins().empty());
    EXPECT_EQ(impl->calls, 0);
}

TEST_F(AtCmdCall, ClientAndServerTraceNames) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    ASSERT_TRUE(proxy->processAtCmd(sampleCommand(1), [](const AtCmdResponse&) {}).isOk());
    // The client section opens first and encloses the server's; both must be closed again, hence
    // the two ends counted below.
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IAtCmdFwd::processAtCmd::client",
                                   "HIDL::IAtCmdFwd::processAtCmd::server",
                               }));
    EXPECT_EQ(traces.endCount(), 2u);
}

TEST(AtCmdFailedReply, IsTheCallsStatusAndNoCallbackRuns) {
    for (const auto& bad : ::android::test::badReplies()) {
        sp<IAtCmdFwd> proxy = new BpHwAtCmdFwd(new ::android::test::ScriptedBinder(bad.script));
        bool called = false;
        auto ret =
            proxy->processAtCmd(sampleCommand(1), [&](const AtCmdResponse&) { called = true; });
        EXPECT_FALSE(ret.isOk()) << bad.what;
        EXPECT_FALSE(called) << bad.what;
        // For the other bad replies it is enough that the call is not ok; a failed transaction
        // must also be recognisable as a dead peer.
        if (bad.what == "transaction failed") {
            EXPECT_TRUE(ret.isDeadObject());
        }
    }
}

// Requests written by hand, as the transport would deliver them.
class AtCmdStub : public ::testing::Test {
  protected:
    void SetUp() override {
        impl = new TestAtCmdFwd;
        stub = new BnHwAtCmdFwd(impl);
        cmd = sampleCommand(1);
    }
    // The command as a sender writes it, with `items` of its 44 slots.
    void writeCommand(Parcel& data, const char* token, size_t items = 44) {
        // The token goes first because the stub checks it before it reads the arguments.
        data.writeInterfaceToken(token);
        // h identifies the command's buffer, to which the name and items are attached. child
        // merely receives handles that nothing uses.
        size_t h = 0, child = 0;
        // libhwbinder's writeBuffer stores an address and a length, not the bytes, so cmd is a
        // fixture member that outlives the send.
        data.writeBuffer(&cmd, sizeof cmd, &h);
        data.writeEmbeddedBuffer(cmd.name.c_str(), cmd.name.size() + 1, &child, h, 0);
        for (size_t i = 0; i < items; ++i) {
            const hidl_string& s = cmd.token.items[i];
            data.writeEmbeddedBuffer(s.c_str(), s.size() + 1, &child, h, 32 + 16 * i);
        }
    }
    status_t send(const Parcel& data, uint32_t flags = 0) {
        // One reply parcel serves several sends, so what the last one left is dropped first.
        reply.freeData();
        return stub->transact(1, data, &reply, flags, [](Parcel&) {});
    }
    sp<TestAtCmdFwd> impl;
    sp<BnHwAtCmdFwd> stub;
    AtCmd cmd;
    Parcel reply;
};

TEST_F(AtCmdStub, RefusalsBeforeTheImplementation) {
    Parcel good;
    writeCommand(good, kDescriptor);
    Parcel wrongToken;
    writeCommand(wrongToken, "vendor.orv.hardware.radio.atcmdfwd@1.0::IOther");
    Parcel shortOfASlot;
    // Leaves out the buffer of slot 43, while the command itself still has all 44 slots.
    writeCommand(shortOfASlot, kDescriptor, 43);
    // The method returns a result, so a one-way request is refused. onTransact is called directly
    // to pass that flag together with a null reply callback.
    EXPECT_EQ(stub->onTransact(1, good, &reply, IBinder::FLAG_ONEWAY, nullptr),
              static_cast<status_t>(0x80000000));
    EXPECT_EQ(send(wrongToken), static_cast<status_t>(0x80000001));
    EXPECT_NE(send(shortOfASlot), OK);
    EXPECT_EQ(impl->calls, 0);
    // The parcel refused as one-way is accepted as a normal call, so its contents were not the
    // cause. The count going from 0 to 1 shows that the counter does notice a call.
    EXPECT_EQ(send(good), OK);
    EXPECT_EQ(impl->calls, 1);
}

using AtCmdStubDeathTest = AtCmdStub;

TEST_F(AtCmdStubDeathTest, ResultCallbackMustRunExactlyOnce) {
    // The fast style forks without starting the test program afresh, so the child inherits the
    // parcel and the callback mode prepared here.
    GTEST_FLAG_SET(death_test_style, "fast");
    Parcel data;
    writeCommand(data, kDescriptor);
    impl->callback = TestAtCmdFwd::Callback::Twice;
    // The statement runs in a forked child, so the abort leaves this process and its stub usable
    // for the second case.
    EXPECT_DEATH(send(data),
                 "processAtCmd: _hidl_cb called a second time, but must be called once\\.");
    impl->callback = TestAtCmdFwd::Callback::Never;
    EXPECT_DEATH(send(data), "processAtCmd: _hidl_cb not called, but must be called once\\.");
}

TEST(AtCmdPassthrough, ForwardsWithItsOwnTrace) {
    sp<TestAtCmdFwd> impl = new TestAtCmdFwd;
    sp<IAtCmdFwd> wrapper = new BsAtCmdFwd(impl);
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    AtCmd cmd = sampleCommand(9);
    std::string got;
    ASSERT_TRUE(
        wrapper->processAtCmd(cmd, [&](const AtCmdResponse& r) { got = r.response; }).isOk());
    EXPECT_EQ(got, spell(cmd));
    EXPECT_EQ(traces.begins(),
              (std::vector<std::string>{"HIDL::IAtCmdFwd::processAtCmd::passthrough"}));
    // The wrapper itself refuses the null callback: the implementation's count stays at the one
    // call made above.
    auto empty = wrapper->processAtCmd(cmd, nullptr);
    EXPECT_EQ(empty.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(impl->calls, 1);
}

TEST(AtCmdLookup, PassthroughObjectIsWrapped) {
    ::hidltest::expectPassthroughWrapped<IAtCmdFwd, BsAtCmdFwd>(new TestAtCmdFwd);
}

TEST(AtCmdLookup, MessagesCarryTheInterfaceName) {
    ::hidltest::expectIncompatibleServiceRefused(
        [] { return IAtCmdFwd::tryGetService() == nullptr; }, kDescriptor, kTag, "IAtCmdFwd",
        new IBase);
    // A failing manager is named in the message too.
    ::hidltest::ScriptedManagers managers;
    ::android::test::LogRecorder logs;
    // The lookup must be told that the service is reached through hwbinder, or it would not ask
    // the manager's get, which is scripted to fail next.
    managers.hw->onGetTransport = [](const std::string&, const std::string&) {
        return ::android::test::ScriptedServiceManager::Transport::HWBINDER;
    };
    managers.hw->onGet = [](const std::string&, const std::string&) -> Return<sp<IBase>> {
        return Status::fromStatusT(::android::DEAD_OBJECT);
    };
    EXPECT_EQ(IAtCmdFwd::tryGetService(), nullptr);
    // The expected text is built from the same status the manager returned, so the log must carry
    // the cause as well as the interface name.
    EXPECT_TRUE(logs.contains(ANDROID_LOG_ERROR, kTag,
                              "IAtCmdFwd: defaultServiceManager()->get returns " +
                                  Status::fromStatusT(::android::DEAD_OBJECT).description()));
}

}  // namespace
}  // namespace atcmdtest
