// The TEE connector package in one process: the buffer records, proxies over stubs through the
// runtime's in-process transport (descriptors duplicated, as another process would receive
// them), the wire form of every request and reply, what the stubs refuse, and the passthrough
// wrappers with the application objects that `load` hands back.
#include <androidtest/ForwardingBinder.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/ScriptedBinder.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BnHwApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BnHwAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BnHwGPApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BnHwGPAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwGPApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwGPAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BsApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BsAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BsGPApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BsGPAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/hwtypes.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test/Buffers.h"
#include "test/TestTee.h"

namespace teetest {
namespace {

using ::android::OK;
using ::android::status_t;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Status;
using ::android::hidl::base::V1_0::IBase;
using namespace ::vendor::orv::hardware::joruneconnector::V1_0;

// The literal does not fit a signed 32-bit integer, hence the cast. The stubs return this value
// for a oneway call to a two-way method and for an application they cannot turn into a binder.
constexpr status_t kUnknownError = static_cast<status_t>(0x80000000);
// Returned when the interface token of a request does not match the stub's descriptor.
constexpr status_t kBadType = static_cast<status_t>(0x80000001);

// ---- the buffer records ---------------------------------------------------------------------

static_assert(sizeof(JORUNECom_ion_fd_data) == 24 && alignof(JORUNECom_ion_fd_data) == 8);
// The handle takes bytes 0 to 15 and the 32-bit offset bytes 16 to 19. Four bytes of padding then
// round the size up to 24, a multiple of the alignment of 8.
static_assert(offsetof(JORUNECom_ion_fd_data, fd_handle) == 0);
static_assert(offsetof(JORUNECom_ion_fd_data, cmd_buf_offset) == 16);
// Four entries of 24 bytes make 96, so nothing lies before, between or after them. The embedded
// handle offsets 0, 24, 48 and 72 used below depend on this.
static_assert(sizeof(JORUNECom_ion_fd_info) == 96 && alignof(JORUNECom_ion_fd_info) == 8);
static_assert(offsetof(JORUNECom_ion_fd_info, data) == 0);

TEST(TeeTypes, LayoutOfTheRecords) {
    // Checked at run time too, so that the ARM build's test run shows it.
    JORUNECom_ion_fd_info info{};
    const auto* base = reinterpret_cast<const uint8_t*>(&info);
    // Entry i starts at 24 * i and its offset field 16 bytes later, so entry 3 has them at 72 and
    // 88.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&info.data[i]) - base, ptrdiff_t(24 * i));
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&info.data[i].cmd_buf_offset) - base,
                  ptrdiff_t(24 * i + 16));
    }
    EXPECT_EQ(sizeof info, 96u);
    EXPECT_EQ(alignof(JORUNECom_ion_fd_info), 8u);
    // The handle's reference to its native handle lies at its offset 0.
    Handle h({}, {1});
    // Entry 1 is used so that the pointer is looked for at byte 24, not at the start of the
    // record, where a wrong stride would go unnoticed.
    info.data[1].fd_handle = h.nh;
    const native_handle_t* stored = nullptr;
    // Copies as many bytes as a pointer has in this build, so the check works for 32-bit and
    // 64-bit builds alike.
    memcpy(&stored, base + 24, sizeof stored);
    EXPECT_EQ(stored, h.nh);
}

TEST(TeeTypes, TextForm) {
    JORUNECom_ion_fd_info info = emptyInfo();
    EXPECT_EQ(toString(info),
              "{.data = [4]{{.fd_handle = 0, .cmd_buf_offset = 0}, {.fd_handle = 0, "
              ".cmd_buf_offset = 0}, {.fd_handle = 0, .cmd_buf_offset = 0}, {.fd_handle = 0, "
              ".cmd_buf_offset = 0}}}");
    Handle h({}, {});
    char address[32];
    // A handle prints as the address of its native handle, which differs from run to run, so the
    // expected text is built from the pointer.
    snprintf(address, sizeof address, "0x%llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h.nh)));
    struct Case {
        uint32_t offset;
        bool withHandle;
        std::string text;
    };
    // The largest offset must print as 4294967295; a signed conversion on the way would show it as
    // -1.
    const Case cases[] = {
        {0, false, "{.fd_handle = 0, .cmd_buf_offset = 0}"},
        {4294967295u, false, "{.fd_handle = 0, .cmd_buf_offset = 4294967295}"},
        {17, true, std::string("{.fd_handle = ") + address + ", .cmd_buf_offset = 17}"},
    };
    for (const auto& c : cases) {
        JORUNECom_ion_fd_data d{};
        d.cmd_buf_offset = c.offset;
        if (c.withHandle)
            d.fd_handle = h.nh;
        EXPECT_EQ(toString(d), c.text);
    }
    // Four entries, in array order.
    info.data[3].cmd_buf_offset = 3;
    // The larger value goes into the earlier entry. Text sorted by value would put 3 before 9 and
    // fail the comparison below.
    info.data[0].cmd_buf_offset = 9;
    const std::string text = toString(info);
    EXPECT_LT(text.find("cmd_buf_offset = 9"), text.find("cmd_buf_offset = 3"));
}

// The embedded routines: four handles, children of the record's buffer at 0, 24, 48 and 72; the
// first failing entry stops the routine.
TEST(TeeTypes, EmbeddedHandlesOfTheInfo) {
    MemFd mem("abc");
    Handle good({mem.fd}, {5});
    native_handle_t bad{};  // not made by native_handle_create: refused by the parcel
    struct Case {
        const char* name;
        std::vector<const native_handle_t*> handles;
        status_t result;
        std::string layout;
    };
    // In a layout, B96 is a buffer of 96 bytes, H a handle and H- a null handle; @0+48 means
    // linked into object 0 at byte 48. In the last case entry 0 is written, entry 1 is refused,
    // and the valid handle of entry 2 is never reached, so the layout ends after H@0+0.
    const Case cases[] = {
        {"all empty",
         {nullptr, nullptr, nullptr, nullptr},
         OK,
         "B96 H-@0+0 H-@0+24 H-@0+48 H-@0+72"},
        {"entry 2", {nullptr, nullptr, good.nh, nullptr}, OK, "B96 H-@0+0 H-@0+24 H@0+48 H-@0+72"},
        {"entry 1 fails", {good.nh, &bad, good.nh, nullptr}, ::android::BAD_VALUE, "B96 H@0+0"},
    };
    for (const auto& c : cases) {
        JORUNECom_ion_fd_info info = emptyInfo();
        for (size_t i = 0; i < 4; ++i)
            info.data[i].fd_handle = c.handles[i];
        Parcel p;
        size_t parent = 0;
        // The record's buffer has to be written first: the number it stores in parent is what the
        // embedded handles are linked to.
        ASSERT_EQ(p.writeBuffer(&info, sizeof info, &parent), OK);
        EXPECT_EQ(writeEmbeddedToParcel(info, &p, parent, 0), c.result) << c.name;
        EXPECT_EQ(layoutOf(p, 0), c.layout) << c.name;
    }
    // One entry alone, at the offset it is given.
    JORUNECom_ion_fd_data d{};
    d.fd_handle = good.nh;
    Parcel p;
    size_t parent = 0;
    // The single entry is a separate variable and not part of this record. The place of its handle
    // therefore comes from the arguments alone: parent, and 48, the start of entry 2.
    JORUNECom_ion_fd_info holder = emptyInfo();
    ASSERT_EQ(p.writeBuffer(&holder, sizeof holder, &parent), OK);
    EXPECT_EQ(writeEmbeddedToParcel(d, &p, parent, 48), OK);
    EXPECT_EQ(layoutOf(p, 0), "B96 H@0+48");
}

// ---- proxies over stubs ---------------------------------------------------------------------

// Forwards to a stub and keeps the wire form of what crossed.
struct CapturingBinder : public ::android::test::ForwardingBinder {
    explicit CapturingBinder(sp<IBinder> target) : ForwardingBinder(target) {}
    // Takes the request's layout before forwarding and the reply's layout after it. The reply is
    // recorded even when the call fails, which LoadResults relies on to see what a failed load
    // sent.
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                      TransactCallback callback) override {
        ++transactions;
        lastCode = code;
        lastFlags = flags;
        // The interface token is the first thing in a request. It is read from the start to learn
        // how many bytes to skip, so that the recorded layout shows the arguments alone. If no
        // token can be read, the layout starts at 0.
        data.setDataPosition(0);
        const char* token = data.readCString();
        request = layoutOf(data, token == nullptr ? 0 : tokenSize(token));
        status_t err = ForwardingBinder::transact(code, data, reply, flags, callback);
        replyLayout = reply != nullptr ? layoutOf(*reply, 0) : "";
        return err;
    }
    std::atomic<int> transactions{0};
    uint32_t lastCode = 0;
    uint32_t lastFlags = 0;
    std::string request;
    std::string replyLayout;
};

// The four implementations of the stand-in service.
class TeeObjects : public ::testing::Test {
  protected:
    // Sum over the four implementations. Zero therefore shows that a refused request reached none
    // of them, not just that it missed the one it was meant for.
    int implCalls() const {
        return app->calls + gpApp->calls + connector->calls + gpConnector->calls;
    }
    // The test framework builds a new fixture for each test, so call counters start afresh and a
    // test can compare against exact totals.
    sp<TestApp> app = new TestApp;
    sp<TestGPApp> gpApp = new TestGPApp;
    sp<TestAppConnector> connector = new TestAppConnector;
    sp<TestGPAppConnector> gpConnector = new TestGPAppConnector;
};

// Puts a proxy in front of each implementation. A call runs from the proxy through a
// CapturingBinder to the stub and on to the object held by TeeObjects, and the reply returns the
// same way. Tests can look at the client's result, the wire form and the implementation's state
// for one and the same call.
class TeeCall : public TeeObjects {
  protected:
    // The implementations are members of the base class and exist by now. The stubs wrap these
    // very objects, so what a proxy call changes can be read directly from app, gpApp and the
    // connectors.
    void SetUp() override {
        appBinder = new CapturingBinder(new BnHwApp(app));
        gpAppBinder = new CapturingBinder(new BnHwGPApp(gpApp));
        connectorBinder = new CapturingBinder(new BnHwAppConnector(connector));
        gpConnectorBinder = new CapturingBinder(new BnHwGPAppConnector(gpConnector));
        appProxy = new BpHwApp(appBinder);
        gpAppProxy = new BpHwGPApp(gpAppBinder);
        connectorProxy = new BpHwAppConnector(connectorBinder);
        gpConnectorProxy = new BpHwGPAppConnector(gpConnectorBinder);
    }
    // Counts what left the proxies, whether or not a stub accepted it. Together with implCalls it
    // tells a refusal on the client side from one in the stub.
    int transactions() const {
        return appBinder->transactions + gpAppBinder->transactions + connectorBinder->transactions +
               gpConnectorBinder->transactions;
    }

    sp<CapturingBinder> appBinder, gpAppBinder, connectorBinder, gpConnectorBinder;
    sp<IApp> appProxy;
    sp<IGPApp> gpAppProxy;
    sp<IAppConnector> connectorProxy;
    sp<IGPAppConnector> gpConnectorProxy;
};

// Every method: its code, the layout of its request after the token, and of its reply.
TEST_F(TeeCall, CodesAndWireLayouts) {
    const hidl_vec<uint8_t> cmd = bytesOf("abc");
    const JORUNECom_ion_fd_info info = emptyInfo();
    auto vecCb = [](int32_t, const hidl_vec<uint8_t>&) {};
    struct Case {
        const char* method;
        CapturingBinder* binder;
        std::function<void()> call;
        uint32_t code;
        std::string request;
        std::string reply;
    };
    // A hidl_vec is a 16-byte header, object 0, with its bytes as a child linked at the header's
    // offset 0. The s4 after it is the 32-bit argument.
    const std::string vecReq = "B16 B3@0+0 s4";
    // The header and the bytes of the command are objects 0 and 1, so the info record is object 2
    // and its handles name 2 as their parent. Null handles are written too, since the receiver
    // expects four.
    const std::string infoReq = vecReq + " B96 H-@2+0 H-@2+24 H-@2+48 H-@2+72";
    // In the replies, s8 is the four-byte status followed by a 32-bit result, and s12 adds a bool,
    // which takes four bytes. Strings travel with their terminator: "first" becomes B6 and
    // "second" B7, the latter linked to object 2, the header of the second string.
    const Case cases[] = {
        {"IApp::unload", appBinder.get(), [&] { appProxy->unload(); }, 1, "", "s8"},
        {"IApp::sendCommand", appBinder.get(), [&] { appProxy->sendCommand(cmd, 9, vecCb); }, 2,
         vecReq, "s8 B16 B3@0+0"},
        {"IApp::sendModifiedCommand", appBinder.get(),
         [&] { appProxy->sendModifiedCommand(cmd, 9, info, vecCb); }, 3, infoReq, "s8 B16 B*@0+0"},
        {"IAppConnector::load", connectorBinder.get(),
         [&] {
             // kNull makes the service hand back no application, which shows in the reply as a
             // null binder.
             connectorProxy->load("first", "second", kNull, [](int32_t, bool, const sp<IApp>&) {});
         },
         1, "B16 B6@0+0 B16 B7@2+0 s4", "s12 binder-"},
        {"IGPApp::unload", gpAppBinder.get(), [&] { gpAppProxy->unload(); }, 1, "", "s8"},
        {"IGPApp::invokeCommand", gpAppBinder.get(),
         [&] { gpAppProxy->invokeCommand(cmd, 9, info, vecCb); }, 2, infoReq, "s8 B16 B*@0+0"},
        {"IGPApp::openSession", gpAppBinder.get(),
         [&] { gpAppProxy->openSession(cmd, 9, info, vecCb); }, 3, infoReq, "s8 B16 B*@0+0"},
        {"IGPApp::closeSession", gpAppBinder.get(),
         [&] { gpAppProxy->closeSession(cmd, 9, vecCb); }, 4, vecReq, "s8 B16 B3@0+0"},
        {"IGPApp::requestCancellation", gpAppBinder.get(),
         [&] { gpAppProxy->requestCancellation(9); }, 5, "s4", "s8"},
        {"IGPAppConnector::load", gpConnectorBinder.get(),
         [&] {
             gpConnectorProxy->load("abcde", "xyzw", kNull,
                                    [](int32_t, bool, const sp<IGPApp>&) {});
         },
         1, "B16 B6@0+0 B16 B5@2+0 s4", "s12 binder-"},
    };
    // Cases for the same interface share one binder that remembers a single transaction, so the
    // checks must follow the call at once.
    for (const auto& c : cases) {
        c.call();
        EXPECT_EQ(c.binder->lastCode, c.code) << c.method;
        EXPECT_EQ(c.binder->lastFlags, 0u) << c.method;
        EXPECT_EQ(c.binder->request, c.request) << c.method;
        // Reports vary in length: "B*" stands for any size there.
        std::string reply = c.binder->replyLayout;
        // The star stands at the same place in the reply as the size it replaces. In "s8 B16
        // B*@0+0" that is position 8, so "s8 B16 B57@0+0" is cut from there to the next @ and
        // becomes equal to the pattern.
        const size_t star = c.reply.find('*');
        if (star != std::string::npos) {
            const size_t end = reply.find('@', star);
            ASSERT_NE(end, std::string::npos) << c.method << ": " << reply;
            reply = reply.substr(0, star) + "*" + reply.substr(end);
        }
        EXPECT_EQ(reply, c.reply) << c.method;
    }
}

TEST_F(TeeCall, CommandsAreEchoed) {
    int32_t status = 0;
    std::string result;
    int called = 0;
    // Counts as well as stores, because a callback that ran twice with the same values would
    // otherwise look like one.
    auto cb = [&](int32_t s, const hidl_vec<uint8_t>& r) {
        status = s;
        result = textOf(r);
        ++called;
    };
    ASSERT_TRUE(appProxy->sendCommand(bytesOf("hello"), 42, cb).isOk());
    EXPECT_EQ(called, 1);
    // The service returns the command's 32-bit argument as the status, so 42 shows that the
    // argument and the result both crossed.
    EXPECT_EQ(status, 42);
    EXPECT_EQ(result, "hello");
    // An empty command travels as a child of no bytes (its data pointer is null) and comes back
    // empty.
    ASSERT_TRUE(appProxy->sendCommand(hidl_vec<uint8_t>{}, 0xffffffffu, cb).isOk());
    // 0xffffffff is sent unsigned and comes back through a signed result, where the same 32 bits
    // read as -1.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(result, "");
    EXPECT_EQ(appBinder->request, "B16 B-@0+0 s4");
    ASSERT_TRUE(gpAppProxy->closeSession(bytesOf("bye"), 3, cb).isOk());
    EXPECT_EQ(status, 3);
    EXPECT_EQ(result, "bye");
    EXPECT_EQ(appProxy->unload(), kUnloaded);
    EXPECT_EQ(gpAppProxy->unload(), kGPUnloaded);
    // With no command blocked the service answers 0. CancellationReleasesABlockedCommand gets 1
    // for a cancellation that found one.
    EXPECT_EQ(gpAppProxy->requestCancellation(77), 0);
    EXPECT_EQ(gpApp->lastCancellation, 77u);
}

// A buffer in entry 2 reaches the implementation as a new descriptor of the same file, with
// the same bytes; the other entries arrive empty and every offset unchanged.
TEST_F(TeeCall, HandlesReachTheImplementation) {
    // The text has 26 bytes. The service reports the full size, but of the contents only the first
    // 16 bytes, "known bytes here".
    MemFd mem("known bytes here, and more");
    Handle h({mem.fd}, {});
    JORUNECom_ion_fd_info info = emptyInfo();
    info.data[0].cmd_buf_offset = 0;
    // This offset lies far outside the ten-byte command, yet the call succeeds: the service has
    // nothing to write for an entry without a handle, so the offset just has to arrive unchanged.
    info.data[1].cmd_buf_offset = 4294967295u;
    info.data[2].cmd_buf_offset = 4;
    info.data[2].fd_handle = h.nh;
    info.data[3].cmd_buf_offset = 123;
    const std::string expected =
        "[0] empty @0\n[1] empty @4294967295\n[2] fds=1 ints=0 () file=" + mem.identity() +
        " size=26 data=known bytes here @4\n[3] empty @123\n";
    std::string cmd = "0123456789";
    std::string patched = cmd;
    const uint32_t size = 26;
    // The service writes the buffer's size over four bytes of the command at the entry's offset.
    // Here bytes 4 to 7 of "0123456789" become the integer 26, while "0123" and "89" stay.
    memcpy(&patched[4], &size, 4);
    // Runs the three methods that take an info record with the same input. Their reports should
    // agree, except that openSession puts a line with its argument, "open 5", in front.
    for (int method = 0; method < 3; ++method) {
        // A value no case expects, so a callback that never ran cannot pass as status 0.
        int32_t status = -99;
        std::string result;
        auto cb = [&](int32_t s, const hidl_vec<uint8_t>& r) {
            status = s;
            result = textOf(r);
        };
        if (method == 0) {
            ASSERT_TRUE(appProxy->sendModifiedCommand(bytesOf(cmd), 1, info, cb).isOk());
        } else if (method == 1) {
            ASSERT_TRUE(gpAppProxy->invokeCommand(bytesOf(cmd), 1, info, cb).isOk());
        } else {
            ASSERT_TRUE(gpAppProxy->openSession(bytesOf(cmd), 5, info, cb).isOk());
        }
        EXPECT_EQ(status, 0) << method;
        EXPECT_EQ(result, (method == 2 ? "open 5\n" : "") + expected + "cmd=" + patched) << method;
    }
}

// The duplicates a request brings are closed with it.
TEST_F(TeeCall, ReceivedDescriptorsAreClosedWithTheRequest) {
    MemFd mem("m");
    // Two descriptors in each of the four entries make eight duplicates per request. The loop thus
    // sends 1600, and losing even one of them changes the count.
    Handle h({mem.fd, mem.fd}, {1});
    JORUNECom_ion_fd_info info = emptyInfo();
    for (size_t i = 0; i < 4; ++i)
        info.data[i].fd_handle = h.nh;
    auto cb = [](int32_t, const hidl_vec<uint8_t>&) {};
    // One call goes before the count is taken, so anything a first call opens and keeps is already
    // included in it.
    ASSERT_TRUE(gpAppProxy->invokeCommand(bytesOf("12345678"), 0, info, cb).isOk());
    const size_t before = openFdCount();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(gpAppProxy->invokeCommand(bytesOf("12345678"), 0, info, cb).isOk());
    EXPECT_EQ(openFdCount(), before);
}

TEST_F(TeeCall, HandleWithSeveralDescriptorsAndIntegersArrivesWhole) {
    MemFd a("first"), b("second");
    Handle h({a.fd, b.fd}, {7, -8, 9});
    JORUNECom_ion_fd_info info = emptyInfo();
    // The same handle goes into entries 0 and 3. The two sizes are written at offsets 0 and 4 and
    // fill the eight-byte command without overlapping.
    info.data[0].fd_handle = h.nh;
    info.data[3].fd_handle = h.nh;
    info.data[3].cmd_buf_offset = 4;
    std::string result;
    ASSERT_TRUE(
        gpAppProxy
            ->invokeCommand(bytesOf("12345678"), 0, info,
                            [&](int32_t, const hidl_vec<uint8_t>& r) { result = textOf(r); })
            .isOk());
    // The service describes a handle by its counts, its integers and the file behind its first
    // descriptor. That is why the size is 5 and the data "first", although fds=2 covers both
    // files.
    const std::string line = "fds=2 ints=3 (7,-8,9) file=" + a.identity() + " size=5 data=first";
    // The report is compared up to "cmd=", since the patched command that follows contains raw
    // size bytes.
    EXPECT_EQ(result.substr(0, result.find("cmd=")),
              "[0] " + line + " @0\n[1] empty @0\n[2] empty @0\n[3] " + line + " @4\n");
}

// The stand-in writes at a client's offset only when the value fits inside the command.
TEST_F(TeeCall, ServiceChecksTheOffsetBeforeWriting) {
    MemFd mem("x");
    Handle h({mem.fd}, {});
    struct Case {
        size_t commandSize;
        uint32_t offset;
        bool fits;
    };
    // A value fits when offset + 4 does not exceed the command's size: 4 + 4 fits in 8, 5 + 4 does
    // not. The offset 4294967295 guards against overflow, as adding 4 in 32 bits wraps to 3 and
    // would seem to fit.
    const Case cases[] = {
        {8, 4, true},  {8, 5, false},           {3, 0, false},
        {0, 0, false}, {8, 4294967295u, false}, {4, 0, true},
    };
    for (const auto& c : cases) {
        JORUNECom_ion_fd_info info = emptyInfo();
        info.data[1].fd_handle = h.nh;
        info.data[1].cmd_buf_offset = c.offset;
        int32_t status = 1;
        std::string result;
        ASSERT_TRUE(appProxy
                        ->sendModifiedCommand(bytesOf(std::string(c.commandSize, '.')), 0, info,
                                              [&](int32_t s, const hidl_vec<uint8_t>& r) {
                                                  status = s;
                                                  result = textOf(r);
                                              })
                        .isOk());
        EXPECT_EQ(status, c.fits ? 0 : kRefused) << c.commandSize << "/" << c.offset;
        EXPECT_EQ(result.find("offset-out-of-range") == std::string::npos, c.fits);
        // The command keeps its length either way.
        EXPECT_EQ(result.size() - result.find("cmd=") - 4, c.commandSize);
    }
}

TEST_F(TeeCall, EmptyCallbackSendsNothing) {
    const JORUNECom_ion_fd_info info = emptyInfo();
    // Lists the seven methods that return results through a callback. The two unload methods and
    // requestCancellation return their value directly and have no callback to leave out.
    const Status results[] = {
        appProxy->sendCommand(bytesOf("a"), 0, nullptr).getStatus(),
        appProxy->sendModifiedCommand(bytesOf("a"), 0, info, nullptr).getStatus(),
        connectorProxy->load("a", "b", 0, nullptr).getStatus(),
        gpAppProxy->invokeCommand(bytesOf("a"), 0, info, nullptr).getStatus(),
        gpAppProxy->openSession(bytesOf("a"), 0, info, nullptr).getStatus(),
        gpAppProxy->closeSession(bytesOf("a"), 0, nullptr).getStatus(),
        gpConnectorProxy->load("a", "b", 0, nullptr).getStatus(),
    };
    for (const Status& s : results) {
        EXPECT_EQ(s.exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(s.exceptionMessage(), "Null synchronous callback passed.");
    }
    // The proxy refuses before it sends anything, so neither a binder nor an implementation may
    // have seen a call.
    EXPECT_EQ(transactions(), 0);
    EXPECT_EQ(implCalls(), 0);
}

TEST_F(TeeCall, ClientAndServerTraceNames) {
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    // The loads below use kNull because a returned application could bring further calls, such as
    // a query for its interface chain, into the recorded traces.
    const JORUNECom_ion_fd_info info = emptyInfo();
    auto cb = [](int32_t, const hidl_vec<uint8_t>&) {};
    appProxy->unload();
    appProxy->sendCommand(bytesOf("a"), 0, cb);
    appProxy->sendModifiedCommand(bytesOf("a"), 0, info, cb);
    connectorProxy->load("a", "b", kNull, [](int32_t, bool, const sp<IApp>&) {});
    gpAppProxy->unload();
    gpAppProxy->invokeCommand(bytesOf("a"), 0, info, cb);
    gpAppProxy->openSession(bytesOf("a"), 0, info, cb);
    gpAppProxy->closeSession(bytesOf("a"), 0, cb);
    gpAppProxy->requestCancellation(0);
    gpConnectorProxy->load("a", "b", kNull, [](int32_t, bool, const sp<IGPApp>&) {});
    std::vector<std::string> want;
    // Stub and implementation run inside the proxy's call, so each client trace begins before the
    // matching server trace. Ten methods give twenty names, in the order of the calls above.
    for (const char* m :
         {"IApp::unload", "IApp::sendCommand", "IApp::sendModifiedCommand", "IAppConnector::load",
          "IGPApp::unload", "IGPApp::invokeCommand", "IGPApp::openSession", "IGPApp::closeSession",
          "IGPApp::requestCancellation", "IGPAppConnector::load"}) {
        want.push_back(std::string("HIDL::") + m + "::client");
        want.push_back(std::string("HIDL::") + m + "::server");
    }
    EXPECT_EQ(traces.begins(), want);
    // Begin and end traces must balance, or later sections would appear nested inside one that was
    // never closed.
    EXPECT_EQ(traces.endCount(), want.size());
}

TEST_F(TeeCall, InterfaceChainsAndDescriptors) {
    struct Case {
        IBase* object;
        const char* descriptor;
    };
    // Mixes implementations, which answer directly, with proxies, which have to ask over the
    // transport. Both must give the same kind of answer.
    const Case cases[] = {
        {app.get(), "vendor.orv.hardware.joruneconnector@1.0::IApp"},
        {appProxy.get(), "vendor.orv.hardware.joruneconnector@1.0::IApp"},
        {connectorProxy.get(), "vendor.orv.hardware.joruneconnector@1.0::IAppConnector"},
        {gpAppProxy.get(), "vendor.orv.hardware.joruneconnector@1.0::IGPApp"},
        {gpConnector.get(), "vendor.orv.hardware.joruneconnector@1.0::IGPAppConnector"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> chain;
        ASSERT_TRUE(::android::test::interfaceChainOf(*c.object, &chain));
        // The chain runs from the most derived interface to IBase. The hash chain has one entry
        // per interface as well, hence the two hashes expected below.
        EXPECT_EQ(chain, (std::vector<std::string>{c.descriptor, IBase::descriptor}));
        size_t hashes = 0;
        c.object->getHashChain(
            [&](const hidl_vec<hidl_array<uint8_t, 32>>& h) { hashes = h.size(); });
        EXPECT_EQ(hashes, 2u) << c.descriptor;
    }
    ::android::hidl::base::V1_0::DebugInfo info{};
    gpConnector->getDebugInfo([&](const ::android::hidl::base::V1_0::DebugInfo& i) { info = i; });
    // Asked directly, the implementation gives the defaults of the base interface: no process id,
    // shown as -1, and the architecture of this build.
    EXPECT_EQ(info.pid, -1);
    EXPECT_EQ(info.arch, sizeof(void*) == 8
                             ? ::android::hidl::base::V1_0::DebugInfo::Architecture::IS_64BIT
                             : ::android::hidl::base::V1_0::DebugInfo::Architecture::IS_32BIT);
}

// `load` through a proxy over a stub of this process: the application comes back as the
// service's own object (a binder of this process), the same stub serving the same object.
TEST_F(TeeCall, LoadResults) {
    // The initial values differ from a successful load with an application, which has one call,
    // status 0 and a true flag. A field the callback did not set is therefore noticed.
    struct Got {
        int calls = 0;
        int32_t status = 1;
        bool flag = false;
        sp<IApp> app;
    };
    auto load = [&](uint32_t mode, Got* got) {
        return connectorProxy->load("ta", "main", mode,
                                    [got](int32_t s, bool f, const sp<IApp>& a) {
                                        ++got->calls;
                                        got->status = s;
                                        got->flag = f;
                                        got->app = a;
                                    });
    };
    Got none;
    ASSERT_TRUE(load(kNull, &none).isOk());
    EXPECT_EQ(none.calls, 1);
    EXPECT_EQ(none.status, 0);
    EXPECT_FALSE(none.flag);
    EXPECT_EQ(none.app, nullptr);

    Got first, second;
    ASSERT_TRUE(load(kSame, &first).isOk());
    ASSERT_TRUE(load(kSame, &second).isOk());
    EXPECT_TRUE(first.flag);
    // The reply carried a binder that lives in this process, so the proxy hands back the
    // implementation behind it and not a new proxy around it.
    EXPECT_EQ(first.app.get(), connector->loader.same.get());
    EXPECT_EQ(second.app.get(), first.app.get());
    // Asking twice for the binder of one object must give the same stub; otherwise one application
    // would appear to clients as two.
    EXPECT_EQ(::android::hardware::toBinder<IApp>(connector->loader.same),
              ::android::hardware::toBinder<IApp>(connector->loader.same));
    EXPECT_EQ(first.app->unload(), kUnloaded);

    // The stub cannot make a binder of an object no factory serves: the reply goes out with
    // the status and the scalars but no binder, the call fails and the callback is not called.
    Got foreign;
    auto ret = load(kForeign, &foreign);
    EXPECT_FALSE(ret.isOk());
    EXPECT_EQ(foreign.calls, 0);
    // The status, the result and the flag take four bytes each. The binder that should follow was
    // never written, which is how the proxy comes to fail.
    EXPECT_EQ(connectorBinder->replyLayout, "s12");
}

TEST_F(TeeCall, NamesArePassedUnchangedAndTheServiceRefusesPaths) {
    struct Case {
        hidl_string first;
        hidl_string second;
        bool refused;
    };
    // The service refuses a slash, any "..", even inside a name as in "t..a", and an embedded zero
    // byte. The string with the zero byte is built with an explicit length, because a conversion
    // from the plain literal would stop at "ta". Empty names are accepted.
    const Case cases[] = {
        {"ta.name", "v1", false},
        {"", "", false},
        {"../ta", "x", true},
        {"ta", "dir/x", true},
        {hidl_string("ta\0x", 4), "x", true},
        {"t..a", "x", true},
    };
    for (const auto& c : cases) {
        int32_t status = 1;
        bool flag = true;
        // With kFresh an accepted load yields an application and a true flag, so a false flag can
        // be put down to the name.
        ASSERT_TRUE(connectorProxy
                        ->load(c.first, c.second, kFresh,
                               [&](int32_t s, bool f, const sp<IApp>&) {
                                   status = s;
                                   flag = f;
                               })
                        .isOk());
        EXPECT_EQ(status, c.refused ? kRefused : 0) << c.first.size();
        EXPECT_EQ(flag, !c.refused);
        // The service's record of names is guarded by its mutex, and the lock is held until both
        // names have been compared.
        std::lock_guard<std::mutex> lock(connector->mutex);
        // A load appends its two names, also when it is refused, so the last two entries belong to
        // this call. Comparing with explicit lengths keeps the part after an embedded zero byte in
        // the check.
        EXPECT_EQ(connector->names[connector->names.size() - 2],
                  std::string(c.first.c_str(), c.first.size()));
        EXPECT_EQ(connector->names.back(), std::string(c.second.c_str(), c.second.size()));
    }
}

// Cancellation is an ordinary call: with the command blocked on one thread, it runs on another
// and releases it.
TEST_F(TeeCall, CancellationReleasesABlockedCommand) {
    int32_t status = 0;
    std::thread blocked([&] {
        gpAppProxy->invokeCommand(bytesOf("x"), kBlockUntilCancelled, emptyInfo(),
                                  [&](int32_t s, const hidl_vec<uint8_t>&) { status = s; });
    });
    // The cancellation must not be sent earlier. With nothing blocked yet it would release
    // nothing, and the command could then block with no one left to cancel it.
    ASSERT_TRUE(gpApp->waitUntilBlocked());
    EXPECT_EQ(gpAppProxy->requestCancellation(5), 1);
    // Joining makes sure that the callback has run and that its write to status is visible here
    // before the value is read.
    blocked.join();
    EXPECT_EQ(status, kCancelled);
}

// Replies written by hand: the app result of load is what the binder in the reply stands for.
// A binder of this process is its stub's implementation when that is an application of the
// result's interface, and null otherwise.
TEST(TeeProxy, LocalBinderOfTheResultIsItsImplementationOrNull) {
    sp<TestApp> app = new TestApp;
    sp<TestGPApp> gpApp = new TestGPApp;
    struct Case {
        const char* name;
        sp<IBinder> binder;
        IBase* expected;
    };
    // Covers a binder with the right interface, one of another application interface, one that is
    // a bare base object, and none at all. In the middle two the binder is valid, but its
    // implementation is not an IApp, so the result is null and the call still succeeds.
    const Case cases[] = {
        {"an application's stub", new BnHwApp(app), app.get()},
        {"a GlobalPlatform application's stub", new BnHwGPApp(gpApp), nullptr},
        {"a base object's stub",
         new ::android::hidl::base::V1_0::BnHwBase(new IBase, "android.hidl.base@1.0", "IBase"),
         nullptr},
        {"no binder", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        sp<::android::test::ScriptedBinder> binder =
            new ::android::test::ScriptedBinder([&](Parcel* reply) {
                ::android::hardware::writeToParcel(Status::ok(), reply);
                // The results must follow the status in the order in which the proxy reads them:
                // the number, the flag, then the binder.
                reply->writeInt32(5);
                reply->writeBool(true);
                reply->writeStrongBinder(c.binder);
                return OK;
            });
        sp<IAppConnector> proxy = new BpHwAppConnector(binder);
        int calls = 0;
        int32_t status = 0;
        // Starts as a real object, so that a null afterwards proves that the callback delivered
        // null and was not skipped.
        sp<IApp> got = new TestApp;
        ASSERT_TRUE(proxy
                        ->load("a", "b", 0,
                               [&](int32_t s, bool, const sp<IApp>& a) {
                                   ++calls;
                                   status = s;
                                   got = a;
                               })
                        .isOk())
            << c.name;
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(status, 5) << c.name;
        // Compared as IBase pointers, the type in which the table holds the expected object.
        EXPECT_EQ(static_cast<IBase*>(got.get()), c.expected) << c.name;
    }
}

// A failed transaction, an error Status, or results missing after a good Status: the call
// fails and no callback is called.
TEST(TeeProxy, FailedRepliesReachNoCallback) {
    const hidl_vec<uint8_t> cmd = bytesOf("c");
    const JORUNECom_ion_fd_info info = emptyInfo();
    for (const auto& bad : ::android::test::badReplies()) {
        // All four proxies share one scripted binder per bad reply, so its counter covers the ten
        // calls made below.
        sp<::android::test::ScriptedBinder> binder =
            new ::android::test::ScriptedBinder(bad.script);
        sp<IApp> app = new BpHwApp(binder);
        sp<IGPApp> gp = new BpHwGPApp(binder);
        sp<IAppConnector> connector = new BpHwAppConnector(binder);
        sp<IGPAppConnector> gpConnector = new BpHwGPAppConnector(binder);
        int calls = 0;
        auto vecCb = [&](int32_t, const hidl_vec<uint8_t>&) { ++calls; };
        const Status results[] = {
            app->unload().getStatus(),
            app->sendCommand(cmd, 0, vecCb).getStatus(),
            app->sendModifiedCommand(cmd, 0, info, vecCb).getStatus(),
            connector->load("a", "b", 0, [&](int32_t, bool, const sp<IApp>&) { ++calls; })
                .getStatus(),
            gp->unload().getStatus(),
            gp->invokeCommand(cmd, 0, info, vecCb).getStatus(),
            gp->openSession(cmd, 0, info, vecCb).getStatus(),
            gp->closeSession(cmd, 0, vecCb).getStatus(),
            gp->requestCancellation(0).getStatus(),
            gpConnector->load("a", "b", 0, [&](int32_t, bool, const sp<IGPApp>&) { ++calls; })
                .getStatus(),
        };
        for (const Status& st : results)
            EXPECT_FALSE(st.isOk()) << bad.what;
        EXPECT_EQ(calls, 0) << bad.what;
        // Each of the ten calls must have reached the binder. Otherwise they might have failed in
        // the proxy, and the bad reply would not have been tested.
        EXPECT_EQ(binder->transactions, 10) << bad.what;
    }
}

// ---- requests written by hand ---------------------------------------------------------------

struct StubCase {
    const char* name;
    // A factory and not a stub, so that each use of the case gets a new stub around the fixture's
    // implementation.
    std::function<sp<::android::hidl::base::V1_0::BnHwBase>()> stub;
    const char* descriptor;
    uint32_t code;
};

class TeeStub : public TeeObjects {
  protected:
    // One case for each method of the four interfaces. The names matter: writeArguments chooses
    // the arguments by them and the death test looks cases up by them, so a renamed case needs
    // changes there too. The factories capture the fixture and must not outlive it.
    std::vector<StubCase> ownCodes() {
        auto a = [this] { return sp<::android::hidl::base::V1_0::BnHwBase>(new BnHwApp(app)); };
        auto g = [this] { return sp<::android::hidl::base::V1_0::BnHwBase>(new BnHwGPApp(gpApp)); };
        auto c = [this] {
            return sp<::android::hidl::base::V1_0::BnHwBase>(new BnHwAppConnector(connector));
        };
        auto gc = [this] {
            return sp<::android::hidl::base::V1_0::BnHwBase>(new BnHwGPAppConnector(gpConnector));
        };
        return {
            {"IApp::unload", a, IApp::descriptor, 1},
            {"IApp::sendCommand", a, IApp::descriptor, 2},
            {"IApp::sendModifiedCommand", a, IApp::descriptor, 3},
            {"IAppConnector::load", c, IAppConnector::descriptor, 1},
            {"IGPApp::unload", g, IGPApp::descriptor, 1},
            {"IGPApp::invokeCommand", g, IGPApp::descriptor, 2},
            {"IGPApp::openSession", g, IGPApp::descriptor, 3},
            {"IGPApp::closeSession", g, IGPApp::descriptor, 4},
            {"IGPApp::requestCancellation", g, IGPApp::descriptor, 5},
            {"IGPAppConnector::load", gc, IGPAppConnector::descriptor, 1},
        };
    }
    // A well-formed request for the case's method.
    static void writeArguments(const StubCase& c, Parcel* p) {
        // (A parcel keeps pointers to what it is given until it is sent.)
        static const JORUNECom_ion_fd_info info = emptyInfo();
        const std::string n = c.name;
        static const hidl_vec<uint8_t> cmd = bytesOf("cmd");
        static const hidl_string first("a"), second("b");
        // The colons are part of the comparison because "IApp::unload" also ends with "load", yet
        // takes no arguments.
        if (n.ends_with("::load")) {
            ::hidlgen::writeTop(*p, first);
            ::hidlgen::writeTop(*p, second);
            p->writeUint32(0);
        } else if (n.ends_with("Command") || n.ends_with("Session")) {
            ::hidlgen::writeTop(*p, cmd);
            p->writeUint32(0);
            // These two methods take just a command and a number. The others in this branch,
            // sendModifiedCommand, invokeCommand and openSession, carry the info record as well.
            if (n != "IApp::sendCommand" && n != "IGPApp::closeSession")
                ::hidlgen::writeTop(*p, info);
        } else if (n.ends_with("requestCancellation")) {
            // The unload methods match none of the branches and get an empty argument list.
            p->writeUint32(0);
        }
    }
};

TEST_F(TeeStub, OnewayFlagAndWrongTokenAreRefusedBeforeTheImplementation) {
    for (const auto& c : ownCodes()) {
        sp<::android::hidl::base::V1_0::BnHwBase> stub = c.stub();
        // The same parcel is refused as a oneway call first and served as a two-way call at the
        // end. The flag alone is thus shown to be the reason for the refusal.
        Parcel good;
        good.writeInterfaceToken(c.descriptor);
        writeArguments(c, &good);
        Parcel reply;
        // Called directly: the transport drops the result of a oneway call.
        EXPECT_EQ(stub->onTransact(c.code, good, &reply, IBinder::FLAG_ONEWAY, nullptr),
                  kUnknownError)
            << c.name;
        // A oneway caller waits for no reply, so the stub must not have written one.
        EXPECT_EQ(reply.dataSize(), 0u) << c.name;

        Parcel wrong;
        wrong.writeInterfaceToken("vendor.orv.hardware.joruneconnector@1.0::IOther");
        // The arguments are valid, which leaves the foreign token as the one thing the stub can
        // object to.
        writeArguments(c, &wrong);
        EXPECT_EQ(stub->transact(c.code, wrong, &reply, 0, nullptr), kBadType) << c.name;

        // The same request, well addressed and two-way, is served.
        EXPECT_EQ(stub->transact(c.code, good, &reply, 0, nullptr), OK) << c.name;
    }
    // Each case was sent three times but may be served once. With ten cases the total is 10, and a
    // refused request that got through would raise it.
    EXPECT_EQ(implCalls(), int(ownCodes().size()));
}

// An application the stub cannot turn into a binder: the reply still goes out, with the OK
// status, the status and the flag but no binder, and the call's result is 0x80000000.
TEST_F(TeeStub, LoadOfAnApplicationWithoutAStubHandsTheReplyOn) {
    struct Case {
        sp<::android::hidl::base::V1_0::BnHwBase> stub;
        const char* descriptor;
    };
    const Case cases[] = {
        {new BnHwAppConnector(connector), IAppConnector::descriptor},
        {new BnHwGPAppConnector(gpConnector), IGPAppConnector::descriptor},
    };
    const hidl_string first("ta"), second("x");
    for (const auto& c : cases) {
        Parcel data;
        data.writeInterfaceToken(c.descriptor);
        ::hidlgen::writeTop(data, first);
        ::hidlgen::writeTop(data, second);
        // kForeign makes the service return an application for which no stub can be made, while
        // its status is 0 and its flag true.
        data.writeUint32(kForeign);
        Parcel reply;
        std::string sent;
        // The layout is taken inside the callback, at the moment the reply is handed on. This
        // shows that the client gets its reply although the method itself returns an error.
        EXPECT_EQ(c.stub->onTransact(1, data, &reply, 0, [&](Parcel& r) { sent = layoutOf(r, 0); }),
                  kUnknownError)
            << c.descriptor;
        EXPECT_EQ(sent, "s12") << c.descriptor;
        // Reading has to start at the front. The values come in the order written: exception code,
        // status, flag. The variables start with values that differ from the expected ones.
        reply.setDataPosition(0);
        int32_t exception = -1, status = -1;
        bool flag = true;
        EXPECT_EQ(reply.readInt32(&exception), OK);
        EXPECT_EQ(reply.readInt32(&status), OK);
        EXPECT_EQ(reply.readBool(&flag), OK);
        EXPECT_EQ(exception, 0);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(flag);
    }
}

TEST_F(TeeStub, UnknownCodesGoToTheBase) {
    struct Case {
        sp<::android::hidl::base::V1_0::BnHwBase> stub;
        const char* descriptor;
        uint32_t code;
    };
    // Each code is the first one after the interface's own methods: IApp ends at 3, IGPApp at 5
    // and both connectors at 1. A method added to an interface takes its code, and the case here
    // must then move on by one.
    const Case cases[] = {
        {new BnHwApp(app), IApp::descriptor, 4},
        {new BnHwAppConnector(connector), IAppConnector::descriptor, 2},
        {new BnHwGPApp(gpApp), IGPApp::descriptor, 6},
        {new BnHwGPAppConnector(gpConnector), IGPAppConnector::descriptor, 2},
    };
    for (const auto& c : cases) {
        Parcel data, reply;
        data.writeInterfaceToken(c.descriptor);
        EXPECT_EQ(c.stub->transact(c.code, data, &reply, 0, nullptr),
                  ::android::UNKNOWN_TRANSACTION)
            << c.descriptor;
    }
    EXPECT_EQ(implCalls(), 0);
}

// The runtime checks a received info record before the implementation sees it: the record's
// buffer must have exactly its size, and each handle must be where the record links it.
TEST_F(TeeStub, MalformedInfoRecordsAreRefused) {
    sp<::android::hidl::base::V1_0::BnHwBase> stub = new BnHwGPApp(gpApp);
    MemFd mem("m");
    Handle h({mem.fd}, {1, 2});
    // The handles in the record stay null, and the cases write the handle objects themselves. What
    // is wrong in a case is therefore the buffer's size or the objects that follow it.
    JORUNECom_ion_fd_info info = emptyInfo();
    struct Case {
        const char* name;
        std::function<void(Parcel*)> writeInfo;
    };
    const Case cases[] = {
        {"95-byte record",
         [&](Parcel* p) {
             size_t x;
             p->writeBuffer(&info, 95, &x);
         }},
        {"97-byte record",
         [&](Parcel* p) {
             uint8_t big[97] = {};
             size_t x;
             p->writeBuffer(big, sizeof big, &x);
         }},
        {"no handles",
         [&](Parcel* p) {
             // The size is right here, but the four handle objects are missing. The stub may not
             // fall back on the pointers inside the record, which mean nothing in the receiving
             // process.
             size_t x;
             p->writeBuffer(&info, sizeof info, &x);
         }},
        {"three handles",
         [&](Parcel* p) {
             size_t x;
             p->writeBuffer(&info, sizeof info, &x);
             // Writes the handles at 0, 24 and 48; the one for entry 3, at 72, is missing.
             for (size_t i = 0; i < 3; ++i)
                 p->writeEmbeddedNativeHandle(nullptr, x, 24 * i);
         }},
        {"handle at a wrong offset",
         [&](Parcel* p) {
             size_t x;
             p->writeBuffer(&info, sizeof info, &x);
             // Entry 2's handle belongs at 48. It is linked at 40 instead, which is where the
             // offset field of entry 1 lies (24 + 16).
             for (size_t i = 0; i < 4; ++i)
                 p->writeEmbeddedNativeHandle(h.nh, x, i == 2 ? 40 : 24 * i);
         }},
        {"handles out of order",
         [&](Parcel* p) {
             size_t x;
             p->writeBuffer(&info, sizeof info, &x);
             // The four offsets are all correct, but they come as 0, 48, 24, 72. The handles are
             // read in entry order, so the second one is not where entry 1 needs it.
             for (size_t i : {0, 2, 1, 3})
                 p->writeEmbeddedNativeHandle(h.nh, x, 24 * i);
         }},
        {"handle at the top level",
         [&](Parcel* p) {
             size_t x;
             p->writeBuffer(&info, sizeof info, &x);
             // This handle has no parent, so it belongs to no entry of the record.
             p->writeNativeHandleNoDup(h.nh);
         }},
        {"a buffer in place of a handle",
         [&](Parcel* p) {
             size_t x, y;
             p->writeBuffer(&info, sizeof info, &x);
             // The link to byte 0 of the record is right, but the object is a buffer. The kind has
             // to be checked as well as the place.
             p->writeEmbeddedBuffer("12345678", 8, &y, x, 0);
         }},
    };
    // (A parcel keeps pointers to what it is given until it is sent.)
    const hidl_vec<uint8_t> command = bytesOf("cmd");
    for (const auto& c : cases) {
        Parcel data, reply;
        data.writeInterfaceToken(IGPApp::descriptor);
        ::hidlgen::writeTop(data, command);
        data.writeUint32(0);
        c.writeInfo(&data);
        bool replied = false;
        // The exact error is left open, since the cases fail at different checks. What counts is
        // that the result is not OK and that no reply is handed on.
        EXPECT_NE(stub->transact(2, data, &reply, 0, [&](Parcel&) { replied = true; }), OK)
            << c.name;
        EXPECT_FALSE(replied) << c.name;
    }
    EXPECT_EQ(gpApp->calls, 0);
    // The same request with the record as the proxy writes it is served.
    Parcel data, reply;
    data.writeInterfaceToken(IGPApp::descriptor);
    ::hidlgen::writeTop(data, command);
    data.writeUint32(0);
    ::hidlgen::writeTop(data, info);
    EXPECT_EQ(stub->transact(2, data, &reply, 0, nullptr), OK);
    // The counter goes from 0 to 1, which shows that the command and the token used in the refused
    // requests were acceptable.
    EXPECT_EQ(gpApp->calls, 1);
}

// Received requests whose handle entries do not add up: the runtime refuses them, as an error
// status and with every descriptor that came with them closed, before the implementation runs.
TEST_F(TeeStub, HandlesThatDoNotAddUpAreRefusedOnReceipt) {
    NoBinders codec;
    MemFd mem("wire");
    Handle h({mem.fd, mem.fd}, {1, 2});
    JORUNECom_ion_fd_info info = emptyInfo();
    // Filling one entry keeps the numbers simple: two descriptors in all, and the objects are the
    // command's header (0), its bytes (1), the record (2) and this handle (3).
    info.data[0].fd_handle = h.nh;
    const hidl_vec<uint8_t> command = bytesOf("cmd");
    Parcel data;
    data.writeInterfaceToken(IGPApp::descriptor);
    ::hidlgen::writeTop(data, command);
    data.writeUint32(0);
    ::hidlgen::writeTop(data, info);
    std::vector<uint8_t> wire;
    std::vector<int> sentFds;
    ASSERT_EQ(::android::hardware::details::BinderCodec::serialize(data, &codec, &wire, &sentFds),
              OK);
    ASSERT_EQ(sentFds.size(), 2u);
    // Object table entries are 32 bytes after the header and the data: kind, flags, position,
    // parent, parent offset, size, descriptor count, integer count. Object 3 is entry 0's handle.
    uint32_t dataSize;
    memcpy(&dataSize, &wire[4], 4);
    // Skips the 16-byte header, the data rounded up to a multiple of 8, and objects 0 to 2. With
    // 52 bytes of data this would be 16 + 56 + 96 = 168.
    const size_t entry = 16 + ((dataSize + 7) & ~size_t(7)) + 3 * 32;
    // Overwrites one 32-bit field of the handle's entry. Counted from its start the fields are
    // kind at 0, flags at 4, parent at 12, parent offset at 16, descriptor count at 24 and integer
    // count at 28.
    auto put = [](std::vector<uint8_t>& w, size_t at, uint32_t v) { memcpy(&w[at], &v, 4); };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&, size_t*)> mutate;  // also the fds to send
    };
    // The true values are two descriptors, two integers, parent 2 and parent offset 0, and each
    // case breaks one of them or the number of descriptors sent. The count 1025 is one more than
    // the 1024 descriptors or integers a native handle may hold. Parent 0 is the command's vector
    // header, not the record.
    const Case cases[] = {
        {"one descriptor more than sent", [&](auto& w, size_t*) { put(w, entry + 24, 3); }},
        {"one descriptor fewer than sent", [&](auto& w, size_t*) { put(w, entry + 24, 1); }},
        {"descriptors sent but not claimed", [&](auto&, size_t* n) { *n = 3; }},
        {"more descriptors than a handle holds",
         [&](auto& w, size_t*) { put(w, entry + 24, 1025); }},
        {"more integers than a handle holds", [&](auto& w, size_t*) { put(w, entry + 28, 1025); }},
        {"integers beyond the payload", [&](auto& w, size_t*) { put(w, entry + 28, 4); }},
        {"empty handle with counts", [&](auto& w, size_t*) { put(w, entry + 4, 3); }},
        {"linked inside the entry", [&](auto& w, size_t*) { put(w, entry + 16, 8); }},
        {"linked to the command's header", [&](auto& w, size_t*) { put(w, entry + 12, 0); }},
        {"a buffer in its place", [&](auto& w, size_t*) { put(w, entry, 0); }},
    };
    sp<::android::hidl::base::V1_0::BnHwBase> stub = new BnHwGPApp(gpApp);
    // Taken before any duplicate is made, so after each case the count must be back at exactly
    // this value.
    const size_t before = openFdCount();
    for (const auto& c : cases) {
        // Each case changes its own copy, so no damage carries over and the untouched bytes can be
        // sent at the end.
        std::vector<uint8_t> w = wire;
        size_t nfds = 2;
        c.mutate(w, &nfds);
        std::vector<int> fds;
        // Receiving takes ownership of the descriptors, also when it fails. They have to be
        // duplicates, or the test's own buffer would be closed with them.
        for (size_t i = 0; i < nfds; ++i)
            fds.push_back(::dup(mem.fd));
        status_t err;
        {
            // The inner scope ends the parcel's life, and with it that of the descriptors it owns,
            // before the open ones are counted below.
            Parcel in;
            err = ::android::hardware::details::BinderCodec::deserialize(
                w.data(), w.size(), std::move(fds), &codec, &in);
            // Some defects are found while the bytes are unpacked, others when the stub reads the
            // record. Either place will do, so err keeps the result of the last step that ran.
            if (err == OK) {
                Parcel reply;
                err = stub->onTransact(2, in, &reply, 0, nullptr);
            }
        }
        EXPECT_NE(err, OK) << c.name;
        EXPECT_EQ(openFdCount(), before) << c.name;
    }
    EXPECT_EQ(gpApp->calls, 0);
    // The request as sent is served.
    std::vector<int> fds = {::dup(mem.fd), ::dup(mem.fd)};
    Parcel in;
    ASSERT_EQ(::android::hardware::details::BinderCodec::deserialize(wire.data(), wire.size(),
                                                                     std::move(fds), &codec, &in),
              OK);
    Parcel reply;
    EXPECT_EQ(stub->onTransact(2, in, &reply, 0, nullptr), OK);
    EXPECT_EQ(gpApp->calls, 1);
}

using TeeStubDeathTest = TeeStub;

TEST_F(TeeStubDeathTest, ResultCallbackMustRunExactlyOnce) {
    // In this style the child process is forked from the current state and goes straight on to the
    // statement. It therefore sees the setting made just before and the prepared request.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The expected messages are regular expressions, so the dots of the package name are escaped
    // to match literally.
    const std::string pkg = "vendor\\.orv\\.hardware\\.joruneconnector@1\\.0::";
    struct Case {
        const char* name;
        // Points at the setting inside an implementation that several cases share. It has to
        // return to kOnce at the end of a case, or the next user of that object would start with
        // the wrong behaviour.
        Reply* how;
        const char* tag;
        const char* method;
    };
    // Covers the seven methods with a result callback. The tag is the interface name without its
    // leading I, as it appears in the message.
    const Case cases[] = {
        {"IApp::sendCommand", &app->how, "App", "sendCommand"},
        {"IApp::sendModifiedCommand", &app->how, "App", "sendModifiedCommand"},
        {"IAppConnector::load", &connector->how, "AppConnector", "load"},
        {"IGPApp::invokeCommand", &gpApp->how, "GPApp", "invokeCommand"},
        {"IGPApp::openSession", &gpApp->how, "GPApp", "openSession"},
        {"IGPApp::closeSession", &gpApp->how, "GPApp", "closeSession"},
        {"IGPAppConnector::load", &gpConnector->how, "GPAppConnector", "load"},
    };
    for (const auto& c : cases) {
        StubCase sc{};
        // Finds the stub, the descriptor and the code by name. A name that is missing from
        // ownCodes would leave sc empty, and calling its factory would then throw.
        for (const auto& o : ownCodes()) {
            if (std::string(o.name) == c.name)
                sc = o;
        }
        sp<::android::hidl::base::V1_0::BnHwBase> stub = sc.stub();
        Parcel data;
        data.writeInterfaceToken(sc.descriptor);
        writeArguments(sc, &data);
        // Runs in the child process of each death check. The parent's parcel is not touched by it,
        // so one request serves both checks.
        auto send = [&] {
            Parcel reply;
            stub->transact(sc.code, data, &reply, 0, nullptr);
        };
        *c.how = Reply::kTwice;
        EXPECT_DEATH(send(), pkg + c.tag + ": " + c.method +
                                 ": _hidl_cb called a second time, but must be called once\\.")
            << c.name;
        *c.how = Reply::kNever;
        EXPECT_DEATH(send(), pkg + c.tag + ": " + c.method +
                                 ": _hidl_cb not called, but must be called once\\.")
            << c.name;
        *c.how = Reply::kOnce;
    }
}

// ---- passthrough ----------------------------------------------------------------------------

TEST(TeePassthrough, ForwardsWithItsOwnTraces) {
    sp<TestApp> app = new TestApp;
    sp<TestGPApp> gpApp = new TestGPApp;
    // The wrapper calls the implementation directly, with no proxy, parcel or stub between them.
    // That is why isRemote is false.
    sp<IApp> bsApp = new BsApp(app);
    sp<IGPApp> bsGPApp = new BsGPApp(gpApp);
    EXPECT_FALSE(bsApp->isRemote());
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    MemFd mem("pass");
    Handle h({mem.fd}, {});
    JORUNECom_ion_fd_info info = emptyInfo();
    // The offset of entry 2 stays 0, so the four-byte size exactly covers the command "1234" used
    // below.
    info.data[2].fd_handle = h.nh;
    std::string result;
    auto cb = [&](int32_t, const hidl_vec<uint8_t>& r) { result = textOf(r); };
    EXPECT_EQ(bsApp->unload(), kUnloaded);
    ASSERT_TRUE(bsApp->sendCommand(bytesOf("pc"), 1, cb).isOk());
    EXPECT_EQ(result, "pc");
    ASSERT_TRUE(bsApp->sendModifiedCommand(bytesOf("1234"), 1, info, cb).isOk());
    // In process the implementation sees the caller's own handle.
    EXPECT_NE(result.find("[2] fds=1 ints=0 () file=" + mem.identity()), std::string::npos);
    EXPECT_EQ(bsGPApp->unload(), kGPUnloaded);
    ASSERT_TRUE(bsGPApp->invokeCommand(bytesOf("1234"), 1, info, cb).isOk());
    ASSERT_TRUE(bsGPApp->openSession(bytesOf("1234"), 1, info, cb).isOk());
    ASSERT_TRUE(bsGPApp->closeSession(bytesOf("cs"), 1, cb).isOk());
    EXPECT_EQ(result, "cs");
    EXPECT_EQ(bsGPApp->requestCancellation(1), 0);
    std::vector<std::string> want;
    // One passthrough trace per call and no client or server trace. The comparison is exact, so it
    // comes before the calls with null callbacks further down.
    for (const char* m : {"IApp::unload", "IApp::sendCommand", "IApp::sendModifiedCommand",
                          "IGPApp::unload", "IGPApp::invokeCommand", "IGPApp::openSession",
                          "IGPApp::closeSession", "IGPApp::requestCancellation"}) {
        want.push_back(std::string("HIDL::") + m + "::passthrough");
    }
    EXPECT_EQ(traces.begins(), want);
    EXPECT_EQ(traces.endCount(), want.size());

    // The wrappers must refuse a null callback just as the proxies do, so that a client sees the
    // same error in either mode.
    const Status empties[] = {
        bsApp->sendCommand(bytesOf("a"), 0, nullptr).getStatus(),
        bsApp->sendModifiedCommand(bytesOf("a"), 0, info, nullptr).getStatus(),
        bsGPApp->invokeCommand(bytesOf("a"), 0, info, nullptr).getStatus(),
        bsGPApp->openSession(bytesOf("a"), 0, info, nullptr).getStatus(),
        bsGPApp->closeSession(bytesOf("a"), 0, nullptr).getStatus(),
        sp<IAppConnector>(new BsAppConnector(new TestAppConnector))
            ->load("a", "b", 0, nullptr)
            .getStatus(),
        sp<IGPAppConnector>(new BsGPAppConnector(new TestGPAppConnector))
            ->load("a", "b", 0, nullptr)
            .getStatus(),
    };
    for (const Status& s : empties) {
        EXPECT_EQ(s.exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(s.exceptionMessage(), "Null synchronous callback passed.");
    }
    // These are the successful calls made above, three and five. The calls with null callbacks
    // added nothing, so the wrappers refused them before they reached the implementation.
    EXPECT_EQ(app->calls, 3);
    EXPECT_EQ(gpApp->calls, 5);
}

// `load` in process: each application is handed out in a new wrapper of its own interface; one
// that no factory can wrap is dropped and the call fails without the callback.
TEST(TeePassthrough, LoadWrapsTheApplication) {
    sp<TestAppConnector> impl = new TestAppConnector;
    sp<IAppConnector> wrapper = new BsAppConnector(impl);
    struct Case {
        uint32_t mode;
        bool ok;
        bool callback;
        bool wrapped;
    };
    // A null application is a valid result and is passed on as null. An application that cannot be
    // wrapped is an error, and the callback does not run.
    const Case cases[] = {
        {kNull, true, true, false},
        {kFresh, true, true, true},
        {kSame, true, true, true},
        {kForeign, false, false, false},
    };
    for (const auto& c : cases) {
        ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
        int calls = 0;
        bool flag = false;
        sp<IApp> got;
        Status s = wrapper
                       ->load("ta", "x", c.mode,
                              [&](int32_t, bool f, const sp<IApp>& a) {
                                  ++calls;
                                  flag = f;
                                  got = a;
                              })
                       .getStatus();
        EXPECT_EQ(s.isOk(), c.ok) << c.mode;
        EXPECT_EQ(calls, c.callback ? 1 : 0) << c.mode;
        // (The cast of a wrapper asks for its chain, traced after the load.)
        ASSERT_FALSE(traces.begins().empty());
        // Just the first trace is compared, because wrapping the application can add more after
        // it.
        EXPECT_EQ(traces.begins()[0], "HIDL::IAppConnector::load::passthrough");
        if (!c.ok) {
            EXPECT_EQ(s.exceptionCode(), Status::EX_TRANSACTION_FAILED);
            EXPECT_EQ(s.exceptionMessage(), "Cannot wrap passthrough interface.");
        }
        if (c.wrapped) {
            // The caller must get a wrapper and not the bare implementation, whose calls would
            // leave no passthrough traces.
            ASSERT_NE(dynamic_cast<BsApp*>(got.get()), nullptr) << c.mode;
            EXPECT_TRUE(flag);
            // Drops the traces of the load and of the cast, so that the comparison below sees the
            // unload alone.
            traces.clear();
            EXPECT_EQ(got->unload(), kUnloaded);
            EXPECT_EQ(traces.begins(), std::vector<std::string>{"HIDL::IApp::unload::passthrough"});
        } else if (c.callback) {
            EXPECT_EQ(got, nullptr);
            EXPECT_FALSE(flag);
        }
    }
    // The same object twice: two wrappers, both around it.
    sp<IApp> a, b;
    wrapper->load("ta", "x", kSame, [&](int32_t, bool, const sp<IApp>& app) { a = app; });
    wrapper->load("ta", "x", kSame, [&](int32_t, bool, const sp<IApp>& app) { b = app; });
    // The service returned one object, but each load wraps it anew, so comparing the pointers does
    // not tell whether two applications are the same. The proxy case in LoadResults does return
    // equal pointers.
    EXPECT_NE(a.get(), b.get());
    // The loop above has already called unload through a kSame wrapper, so the counter is compared
    // with its value here and not with zero.
    const int before = impl->loader.same->calls;
    a->unload();
    b->unload();
    EXPECT_EQ(impl->loader.same->calls, before + 2);
}

TEST(TeePassthrough, GPLoadWrapsTheApplication) {
    sp<TestGPAppConnector> impl = new TestGPAppConnector;
    sp<IGPAppConnector> wrapper = new BsGPAppConnector(impl);
    sp<IGPApp> got;
    ASSERT_TRUE(
        wrapper->load("gp", "x", kFresh, [&](int32_t, bool, const sp<IGPApp>& a) { got = a; })
            .isOk());
    // The connector for IGPApp must choose the wrapper of that interface, and the unload value
    // below confirms that the right kind of implementation is behind it.
    ASSERT_NE(dynamic_cast<BsGPApp*>(got.get()), nullptr);
    EXPECT_EQ(got->unload(), kGPUnloaded);
    int calls = 0;
    Status s =
        wrapper->load("gp", "x", kForeign, [&](int32_t, bool, const sp<IGPApp>&) { ++calls; })
            .getStatus();
    EXPECT_EQ(s.exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(s.exceptionMessage(), "Cannot wrap passthrough interface.");
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace teetest
