// Every construct of the definition language across processes and in one process: a parent in
// another package, oneway calls, interface references both ways, fixed arrays, vectors of
// structures, handles with their descriptors, and bit-set enumerations. Also what a stub refuses
// when a request's lengths do not match the buffers that carry them.
#include <androidtest/ChildProcess.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/ScriptedBinder.h>
#include <androidtest/ServiceManagerProcess.h>
#include <androidtest/TraceRecorder.h>
#include <cutils/trace.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/ServiceManagement.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vendor/orv/testing/base/1.0/BnHwParent.h>
#include <vendor/orv/testing/base/1.0/BpHwParent.h>
#include <vendor/orv/testing/child/1.0/BnHwChild.h>
#include <vendor/orv/testing/child/1.0/BpHwChild.h>
#include <vendor/orv/testing/child/1.0/BsChild.h>
#include <vendor/orv/testing/child/1.0/BsListener.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "test/TestChild.h"

namespace childtest {
namespace {

using ::android::OK;
using ::android::status_t;
using ::android::hardware::Parcel;
using ::android::hidl::base::V1_0::IBase;
using ::vendor::orv::testing::base::V1_0::IParent;
using ::vendor::orv::testing::child::V1_0::BnHwChild;
using ::vendor::orv::testing::child::V1_0::BsChild;
using ::vendor::orv::testing::child::V1_0::BsListener;
using namespace std::chrono_literals;

constexpr const char* kChild = "vendor.orv.testing.child@1.0::IChild";

Record sampleRecord() {
    Record r{};
    r.name = "alpha";
    r.points = hidl_vec<Point>{{1, 2}, {-3, 4}, {5, -6}};
    r.tag[0] = 0xde;
    r.tag[1] = 0xad;
    r.tag[2] = 0xbe;
    r.tag[3] = 0xef;
    r.labels[0] = "left";
    r.labels[1] = "";
    r.flags = static_cast<Flags>(5);
    r.weight = 2.5;
    r.words = hidl_vec<hidl_string>{"one", "two", "three"};
    return r;
}

// A temporary file with the given contents; the descriptor stays open.
struct TempFile {
    explicit TempFile(const std::string& contents) {
        char path[] = "/tmp/handle_test_XXXXXX";
        fd = ::mkstemp(path);
        ::unlink(path);
        EXPECT_EQ(::write(fd, contents.data(), contents.size()), ssize_t(contents.size()));
    }
    ~TempFile() { ::close(fd); }
    ino_t inode() const {
        struct stat st {};
        ::fstat(fd, &st);
        return st.st_ino;
    }
    int fd = -1;
};

TEST(TestingTypes, BitfieldAndStructureText) {
    using ::vendor::orv::testing::base::V1_0::toString;
    EXPECT_EQ(toString<Flags>(5), "NONE | READ | EXEC (0x5)");
    EXPECT_EQ(toString<Flags>(7), "NONE | READ | WRITE | EXEC | ALL (0x7)");
    EXPECT_EQ(toString<Flags>(8), "NONE | 0x8 (0x8)");
    EXPECT_EQ(toString(Flags::WRITE), "WRITE");
    EXPECT_EQ(toString(static_cast<Flags>(9)), "0x9");
    // Level has no zero member: a value that sets no member's bits keeps only the bracketed form.
    struct LevelCase {
        int8_t value;
        const char* text;
    };
    const LevelCase levels[] = {
        {0, " (0)"},
        {2, "0x2 (0x2)"},
        {3, "HIGH | 0x2 (0x3)"},
    };
    for (const auto& c : levels) {
        EXPECT_EQ(::vendor::orv::testing::child::V1_0::toString<IChild::Level>(c.value), c.text)
            << int(c.value);
    }
    EXPECT_EQ(toString(sampleRecord()),
              "{.name = \"alpha\", .points = [3]{{.x = 1, .y = 2}, {.x = -3, .y = 4}, "
              "{.x = 5, .y = -6}}, .tag = [4]{222, 173, 190, 239}, .labels = [2]{\"left\", \"\"}, "
              ".flags = 0x5, .weight = 2.500000, .words = [3]{\"one\", \"two\", \"three\"}}");
    Record a = sampleRecord(), b = sampleRecord();
    EXPECT_TRUE(a == b);
    b.points[2].y = 0;
    EXPECT_TRUE(a != b);
    b = sampleRecord();
    b.words = hidl_vec<hidl_string>{"one", "two"};
    EXPECT_TRUE(a != b);
}

class ChildAcrossProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        manager = std::make_unique<::android::test::ServiceManagerProcess>();
        ASSERT_TRUE(manager->running());
        server = std::make_unique<::android::test::ChildProcess>([] {
            sp<TestChild> impl = new TestChild;
            if (impl->registerAsService() != OK)
                return 1;
            ::android::hardware::joinRpcThreadpool();
            return 0;
        });
        ASSERT_TRUE(::android::test::waitForRegistration(kChild, "default", 10s));
        child = IChild::getService();
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(child->isRemote());
    }
    std::unique_ptr<::android::test::ServiceManagerProcess> manager;
    std::unique_ptr<::android::test::ChildProcess> server;
    sp<IChild> child;
};

TEST_F(ChildAcrossProcesses, InheritedMethodsKeepTheParentsCodes) {
    EXPECT_EQ(child->add(40, 2), 42);
    sp<IParent> parent = child;
    sp<IChild> back = IChild::castFrom(parent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->add(-1, -2), -3);
    std::vector<std::string> chain;
    EXPECT_TRUE(::android::test::interfaceChainOf(*child, &chain));
    EXPECT_EQ(chain, (std::vector<std::string>{kChild, "vendor.orv.testing.base@1.0::IParent",
                                               "android.hidl.base@1.0::IBase"}));
    size_t hashes = 0;
    child->getHashChain([&](const auto& h) { hashes = h.size(); });
    EXPECT_EQ(hashes, 3u);
}

TEST_F(ChildAcrossProcesses, StructuresVectorsAndArraysComeBackIntact) {
    Record got{};
    ASSERT_TRUE(child->echoRecord(sampleRecord(), [&](const Record& r) { got = r; }).isOk());
    EXPECT_TRUE(got == sampleRecord()) << toString(got);

    for (const hidl_vec<Point>& points : {hidl_vec<Point>{}, hidl_vec<Point>{{7, 8}, {9, 10}}}) {
        hidl_vec<Point> echoed;
        uint32_t count = 99;
        ASSERT_TRUE(child
                        ->echoPoints(points,
                                     [&](const hidl_vec<Point>& p, uint32_t n) {
                                         echoed = p;
                                         count = n;
                                     })
                        .isOk());
        EXPECT_EQ(count, points.size());
        EXPECT_TRUE(::hidlgen::equal(echoed, points));
    }

    hidl_array<int16_t, 3> values;
    values[0] = -1;
    values[1] = 300;
    values[2] = 7;
    hidl_array<int16_t, 3> reversed;
    ASSERT_TRUE(
        child->echoArray(values, [&](const hidl_array<int16_t, 3>& r) { reversed = r; }).isOk());
    EXPECT_EQ(reversed[0], 7);
    EXPECT_EQ(reversed[1], 300);
    EXPECT_EQ(reversed[2], -1);

    EXPECT_EQ(child->flags(Flags::READ), static_cast<Flags>(6));

    IChild::Reading reading{};
    reading.level = IChild::Level::LOW;
    reading.values = hidl_vec<int32_t>{3, -1, 4};
    reading.unit = "mV";
    IChild::Reading back{};
    ASSERT_TRUE(child->echoReading(reading, [&](const IChild::Reading& r) { back = r; }).isOk());
    EXPECT_TRUE(back == reading);
    EXPECT_EQ(::vendor::orv::testing::child::V1_0::toString(back),
              "{.level = LOW, .values = [3]{3, -1, 4}, .unit = \"mV\"}");
    EXPECT_EQ(::vendor::orv::testing::child::V1_0::toString<IChild::Level>(1), "HIGH (0x1)");
}

TEST_F(ChildAcrossProcesses, DescriptorsTravelInHandles) {
    TempFile file("calibration data");
    native_handle_t* nh = native_handle_create(1, 1);
    nh->data[0] = file.fd;
    nh->data[1] = 77;
    std::string contents;
    ASSERT_TRUE(
        child->readHandle(hidl_handle(nh), [&](const hidl_string& c) { contents = c; }).isOk());
    EXPECT_EQ(contents, "calibration data");

    Descriptor d{};
    d.id = 0x1122334455667788ull;
    d.fd = hidl_handle(nh);
    ino_t inode = 0;
    uint64_t id = 0;
    int ints = 0;
    ASSERT_TRUE(child
                    ->echoDescriptor(d,
                                     [&](const Descriptor& back) {
                                         id = back.id;
                                         ASSERT_NE(back.fd.getNativeHandle(), nullptr);
                                         ASSERT_EQ(back.fd->numFds, 1);
                                         ints = back.fd->data[1];
                                         struct stat st {};
                                         ::fstat(back.fd->data[0], &st);
                                         inode = st.st_ino;
                                     })
                    .isOk());
    EXPECT_EQ(id, d.id);
    EXPECT_EQ(ints, 77);
    EXPECT_EQ(inode, file.inode());
    native_handle_delete(nh);
}

TEST_F(ChildAcrossProcesses, InterfaceReferencesBothWays) {
    sp<TestListener> listener = new TestListener;
    EXPECT_TRUE(child->setListener(listener));
    ASSERT_TRUE(child->fire("tap", Point{3, 4}).isOk());
    ASSERT_TRUE(child->poke(Flags::WRITE).isOk());
    ASSERT_TRUE(listener->waitForEvents(2));
    {
        std::lock_guard<std::mutex> lock(listener->mutex);
        EXPECT_EQ(listener->events, (std::vector<std::string>{"tap@3,4", "poke@2,0"}));
    }
    // The service hands back the reference it holds: in this process that is the object itself.
    sp<IListener> back = child->getListener();
    EXPECT_EQ(back.get(), listener.get());
    EXPECT_FALSE(child->setListener(nullptr));
    EXPECT_EQ(static_cast<sp<IListener>>(child->getListener()), nullptr);
}

TEST_F(ChildAcrossProcesses, VectorsOfVectorsComeBackIntact) {
    const hidl_vec<hidl_vec<int32_t>> rows{{1, 2, 3}, {}, {-4}};
    std::vector<std::vector<int32_t>> got;
    ASSERT_TRUE(child
                    ->echoRows(rows,
                               [&](const hidl_vec<hidl_vec<int32_t>>& r) {
                                   for (const auto& row : r)
                                       got.emplace_back(row.begin(), row.end());
                               })
                    .isOk());
    EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{1, 2, 3}, {}, {-4}}));
}

// The generic interface carries any object: the service sees a proxy of the base interface and
// hands it back, which in this process is the object itself.
TEST_F(ChildAcrossProcesses, GenericInterfaceCarriesAnyObject) {
    sp<TestListener> listener = new TestListener;
    sp<IBase> back = child->echoObject(listener);
    EXPECT_EQ(back.get(), static_cast<IBase*>(listener.get()));
    EXPECT_EQ(static_cast<sp<IBase>>(child->echoObject(nullptr)), nullptr);
    // Seen as the listener it is, through the cast of its own interface.
    sp<IListener> asListener = IListener::castFrom(back);
    EXPECT_EQ(asListener.get(), static_cast<IListener*>(listener.get()));
}

// Requests crafted by hand and sent to a stub in this process.
class ChildStub : public ::testing::Test {
  protected:
    void SetUp() override {
        impl = new TestChild;
        stub = new BnHwChild(impl);
    }
    status_t send(uint32_t code, const Parcel& data) {
        Parcel reply;
        return stub->transact(code, data, &reply, 0, [](Parcel&) {});
    }
    sp<TestChild> impl;
    sp<BnHwChild> stub;
};

TEST_F(ChildStub, VectorCountBeyondItsBufferIsRefused) {
    hidl_vec<Point> points{{1, 1}, {2, 2}, {3, 3}};
    for (size_t sent : {size_t(0), sizeof(Point)}) {
        Parcel data;
        data.writeInterfaceToken(kChild);
        size_t handle = 0, child = 0;
        ASSERT_EQ(data.writeBuffer(&points, sizeof points, &handle), OK);
        // The header says three points; the child buffer carries fewer.
        ASSERT_EQ(data.writeEmbeddedBuffer(sent ? points.data() : nullptr, sent, &child, handle, 0),
                  OK);
        EXPECT_NE(send(4, data), OK) << sent;  // echoPoints
    }
    EXPECT_EQ(impl->calls, 0);
}

TEST_F(ChildStub, StringLengthBeyondItsBufferIsRefused) {
    hidl_string name("abcdef");
    Parcel data;
    data.writeInterfaceToken(kChild);
    size_t handle = 0, child = 0;
    ASSERT_EQ(data.writeBuffer(&name, sizeof name, &handle), OK);
    ASSERT_EQ(data.writeEmbeddedBuffer(name.c_str(), 3, &child, handle, 0), OK);
    Point where{1, 2};
    ASSERT_EQ(data.writeBuffer(&where, sizeof where, &handle), OK);
    EXPECT_NE(send(10, data), OK);  // fire
    EXPECT_EQ(impl->calls, 0);
}

// A local object that is not a listener cannot be cast: the implementation gets null.
TEST_F(ChildStub, LocalBinderOfAnotherInterfaceReadsAsNull) {
    impl->setListener(new TestListener);
    sp<IBase> notAListener = new IBase;
    Parcel data;
    data.writeInterfaceToken(kChild);
    ASSERT_EQ(data.writeStrongBinder(::android::hardware::toBinder<IBase>(notAListener)), OK);
    Parcel reply;
    ASSERT_EQ(stub->transact(8, data, &reply, 0, [](Parcel&) {}), OK);  // setListener
    EXPECT_EQ(impl->calls, 2);
    EXPECT_EQ(impl->currentListener(), nullptr);
    ::android::hardware::Status status;
    ASSERT_EQ(::android::hardware::readFromParcel(&status, reply), OK);
    EXPECT_TRUE(status.isOk());
    bool accepted = true;
    ASSERT_EQ(reply.readBool(&accepted), OK);
    EXPECT_FALSE(accepted);
}

// Arguments and results handed to a result callback are wrapped; a result returned directly is
// passed back as the implementation gave it.
// A parent's implementation that is not a child, and a plain base object.
struct OnlyParent : public IParent {
    Return<int32_t> add(int32_t a, int32_t b) override {
        ++calls;
        return a + b;
    }
    Return<void> poke(Flags) override {
        ++calls;
        return Void();
    }
    std::atomic<int> calls{0};
};

// A routine of one interface run for a stub whose implementation is not of it fails the
// transaction and calls nothing.
TEST(ChildStubStatics, RoutineForAnotherInterfacesStubIsRefused) {
    using ::vendor::orv::testing::base::V1_0::BnHwParent;
    sp<OnlyParent> parent = new OnlyParent;
    sp<BnHwParent> parentStub = new BnHwParent(parent);
    Parcel data, reply;
    data.writeInterfaceToken(kChild);
    ASSERT_EQ(data.writeUint32(static_cast<uint32_t>(Flags::READ)), OK);
    data.setDataPosition(0);
    EXPECT_NE(BnHwChild::_hidl_flags(parentStub.get(), data, &reply, [](Parcel&) {}), OK);
    EXPECT_EQ(reply.dataSize(), 0u);

    sp<::android::hidl::base::V1_0::BnHwBase> baseStub =
        new ::android::hidl::base::V1_0::BnHwBase(new IBase);
    Parcel add, addReply;
    add.writeInterfaceToken(IParent::descriptor);
    add.writeInt32(1);
    add.writeInt32(2);
    add.setDataPosition(0);
    EXPECT_NE(BnHwParent::_hidl_add(baseStub.get(), add, &addReply, [](Parcel&) {}), OK);
    EXPECT_EQ(addReply.dataSize(), 0u);
    EXPECT_EQ(parent->calls, 0);

    // The parent's routine for the child's stub is the inherited method.
    sp<TestChild> impl = new TestChild;
    sp<BnHwChild> childStub = new BnHwChild(impl);
    add.setDataPosition(0);
    EXPECT_EQ(BnHwParent::_hidl_add(childStub.get(), add, &addReply, [](Parcel&) {}), OK);
    EXPECT_EQ(impl->calls, 1);
}

TEST(ChildPassthrough, LocalReferencesAreWrappedBothWays) {
    sp<TestChild> impl = new TestChild;
    sp<IChild> wrapper = new BsChild(impl);
    sp<TestListener> listener = new TestListener;
    EXPECT_TRUE(wrapper->setListener(listener));
    // The implementation sees a wrapper of the listener, never the object itself.
    sp<IListener> held = impl->currentListener();
    EXPECT_NE(dynamic_cast<BsListener*>(held.get()), nullptr);
    ASSERT_TRUE(wrapper->fire("x", Point{1, 1}).isOk());
    ASSERT_TRUE(listener->waitForEvents(1));
    sp<IListener> back = wrapper->getListener();
    EXPECT_EQ(back.get(), held.get());

    impl->setListener(listener);
    sp<IListener> described;
    ASSERT_TRUE(wrapper
                    ->describeListener([&](const sp<IListener>& l, const hidl_string& text) {
                        described = l;
                        EXPECT_EQ(text, "set");
                    })
                    .isOk());
    ASSERT_NE(described, nullptr);
    EXPECT_NE(dynamic_cast<BsListener*>(described.get()), nullptr);
    EXPECT_EQ(static_cast<sp<IListener>>(wrapper->getListener()).get(),
              static_cast<IListener*>(listener.get()));
    EXPECT_EQ(wrapper->add(2, 2), 4);
}

TEST(ChildPassthrough, ManagerLoadsAnImplementationThatReturnsItsOwnType) {
    setenv("HIDL_PASSTHROUGH_PATH", PASSTHROUGH_IMPL_DIR, 1);
    sp<::android::hidl::manager::V1_0::IServiceManager> pm =
        ::android::hardware::getPassthroughServiceManager();
    ASSERT_NE(pm, nullptr);
    sp<IBase> base = pm->get(IChild::descriptor, "inst");
    ASSERT_NE(base, nullptr);
    // The object is whole behind the base it came back as.
    sp<IChild> child = IChild::castFrom(base);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->add(2, 3), 5);
    EXPECT_EQ(pm->get(IChild::descriptor, "missing").withDefault(base), nullptr);
    unsetenv("HIDL_PASSTHROUGH_PATH");
}

// A listener that names a descriptor no library registered a wrapper factory for.
struct UnknownListener : public TestListener {
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb("vendor.orv.testing.child@1.0::IUnknown");
        return Void();
    }
};

TEST(ChildPassthrough, ReferenceThatCannotBeWrappedFailsTheCall) {
    sp<TestChild> impl = new TestChild;
    sp<IChild> wrapper = new BsChild(impl);
    sp<IListener> odd = new UnknownListener;
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    auto set = wrapper->setListener(odd);
    EXPECT_EQ(set.getStatus().exceptionCode(), ::android::hardware::Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(set.getStatus().exceptionMessage(), "Cannot wrap passthrough interface.");
    EXPECT_EQ(impl->calls, 0);
    EXPECT_EQ(traces.begins(),
              (std::vector<std::string>{"HIDL::IChild::setListener::passthrough"}));
    EXPECT_EQ(traces.endCount(), 1u);

    impl->setListener(odd);
    bool called = false;
    auto described = wrapper->describeListener([&](const sp<IListener>&, const hidl_string&) {
        called = true;
    });
    EXPECT_EQ(described.getStatus().exceptionCode(),
              ::android::hardware::Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(described.getStatus().exceptionMessage(), "Cannot wrap passthrough interface.");
    EXPECT_FALSE(called);
    // A direct result is not wrapped, so it cannot fail to be.
    auto get = wrapper->getListener();
    ASSERT_TRUE(get.isOk());
    EXPECT_EQ(static_cast<sp<IListener>>(get).get(), odd.get());
}

}  // namespace
}  // namespace childtest

namespace childtest {
namespace {

using ::android::hardware::Status;
using ::android::test::ScriptedBinder;

// A listener whose descriptor no library registered a stub or wrapper factory for: it cannot be
// sent or wrapped.
struct UnsendableListener : public TestListener {
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb("vendor.orv.testing.child@1.0::IUnknown");
        return Void();
    }
};

// Whatever the reply, every call ends the client trace it began, and a failed call hands no
// results to its callback.
TEST(ChildProxy, EveryPathEndsTheClientTrace) {
    for (const auto& c : ::android::test::badReplies()) {
        sp<ScriptedBinder> binder = new ScriptedBinder(c.script);
        sp<IChild> proxy = new ::vendor::orv::testing::child::V1_0::BpHwChild(binder);
        ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
        int results = 0;
        EXPECT_FALSE(proxy->add(1, 2).isOk()) << c.what;  // the parent's routine
        EXPECT_FALSE(proxy->echoRecord(sampleRecord(), [&](const Record&) { ++results; }).isOk())
            << c.what;
        EXPECT_FALSE(proxy->getListener().isOk()) << c.what;
        EXPECT_FALSE(proxy->flags(Flags::READ).isOk()) << c.what;
        EXPECT_FALSE(
            proxy->describeListener([&](const sp<IListener>&, const hidl_string&) { ++results; })
                .isOk())
            << c.what;
        // Without results only a transport failure or an error status fails the call.
        EXPECT_EQ(proxy->fire("x", Point{}).isOk(), c.resultsMissing) << c.what;
        EXPECT_EQ(results, 0) << c.what;
        EXPECT_EQ(traces.begins().size(), 6u) << c.what;
        EXPECT_EQ(traces.endCount(), 6u) << c.what;
        EXPECT_EQ(binder->transactions, 6) << c.what;
    }
    // An argument that cannot be sent fails the call before the transaction.
    sp<ScriptedBinder> binder = new ScriptedBinder;
    sp<IChild> proxy = new ::vendor::orv::testing::child::V1_0::BpHwChild(binder);
    ::android::test::TraceRecorder traces(ATRACE_TAG_HAL);
    EXPECT_FALSE(proxy->setListener(new UnsendableListener).isOk());
    EXPECT_EQ(binder->transactions, 0);
    EXPECT_EQ(traces.begins(), std::vector<std::string>{"HIDL::IChild::setListener::client"});
    EXPECT_EQ(traces.endCount(), 1u);
}

// The stub's result is the first read or write that failed, whichever way the results go.
TEST_F(ChildStub, FirstFailingReadOrWriteIsTheResult) {
    Parcel empty;
    empty.writeInterfaceToken(kChild);
    Parcel probe;
    uint32_t unused = 0;
    const status_t readError = probe.readUint32(&unused);
    ASSERT_NE(readError, OK);
    EXPECT_EQ(send(11, empty), readError);  // flags, without its argument
    EXPECT_EQ(impl->calls, 0);

    // The listener cannot be written into the reply, directly or through the callback. The
    // reply goes to the transport all the same; the routine's result tells of the failure.
    impl->setListener(new UnsendableListener);
    for (uint32_t code : {9u, 14u}) {  // getListener, describeListener
        Parcel data, reply;
        data.writeInterfaceToken(kChild);
        int replies = 0;
        EXPECT_EQ(stub->onTransact(code, data, &reply, 0, [&](Parcel&) { ++replies; }),
                  ::android::UNKNOWN_ERROR)
            << code;
        EXPECT_EQ(replies, 1) << code;
    }
    EXPECT_EQ(impl->calls, 3);
}

}  // namespace
}  // namespace childtest
