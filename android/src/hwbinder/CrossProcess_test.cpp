// Calls between processes over the socket transport: a service process registers an object
// with a service-manager process, and the test process calls it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <android/hidl/base/1.0/BpHwBase.h>
#include <android/hidl/base/1.0/IBase.h>
#include <androidtest/ChildProcess.h>
#include <androidtest/InterfaceChain.h>
#include <androidtest/ServiceManagerProcess.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/ServiceManagement.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>

namespace android {
namespace hardware {
namespace {

using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;
using ::android::test::ChildProcess;
using ::android::test::ServiceManagerProcess;
using namespace std::chrono_literals;

constexpr auto kTimeout = 10s;

// Writes what it saw into the descriptor of the handle it is given: the caller's pid and the
// options. "block" first reports that it blocks and then never returns.
struct EchoService : public IBase {
    Return<void> debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) override {
        if (fd.getNativeHandle() == nullptr || fd->numFds < 1)
            return Void();
        std::string text = "pid=" + std::to_string(IPCThreadState::self()->getCallingPid());
        for (const auto& o : options)
            text += " " + std::string(o);
        if (options.size() > 0 && options[0] == "block")
            text += "\n";
        ssize_t n = write(fd->data[0], text.data(), text.size());
        (void)n;
        if (options.size() > 0 && options[0] == "block") {
            // pause() returns after a handled signal, so the loop goes back to sleep; only the end
            // of the process ends the call.
            for (;;)
                pause();
        }
        return Void();
    }
};

// Runs in the service process and returns its exit code: 10 without a manager, 11 when the
// registration fails. The object is registered before the thread joins the pool.
int serveEcho(const std::string& instance) {
    sp<IBase> service = new EchoService();
    sp<hidl::manager::V1_0::IServiceManager> manager = defaultServiceManager();
    if (manager == nullptr)
        return 10;
    auto added = manager->add(instance, service);
    if (!added.isOk() || !added.withDefault(false))
        return 11;
    joinRpcThreadpool();
    return 0;
}

// Collects output until at least atLeast bytes are there, the writer has closed its end, or
// kTimeout has passed, so the result may be shorter than asked, or longer, as each read takes up
// to 256 bytes. Polling in steps of 10 ms lets the deadline be checked while nothing arrives.
std::string readWithTimeout(int fd, size_t atLeast) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (out.size() < atLeast && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0)
            continue;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

// Records the death notice, which may come on another thread, so the fields change under the
// mutex.
struct DeathFlag : public hidl_death_recipient {
    void serviceDied(uint64_t cookie, const wp<IBase>&) override {
        std::lock_guard<std::mutex> lock(mutex);
        died = true;
        gotCookie = cookie;
        cv.notify_all();
    }
    bool waitForDeath() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also catches a notice that came before the wait began.
        return cv.wait_for(lock, kTimeout, [this] { return died; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool died = false;
    uint64_t gotCookie = 0;
};

// Starts a manager and an echo service for each test and fetches a remote handle to the service.
// The parts depend on each other in that order: the service registers with the manager, and get()
// finds it only after that.
class CrossProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(manager.running());
        // The counter is shared by all tests of the fixture, so each gets a name of its own:
        // echo0, echo1 and so on.
        instance = "echo" + std::to_string(counter++);
        service = std::make_unique<ChildProcess>([this] { return serveEcho(instance); });
        // The child registers at its own pace; without this wait get() could come too early and
        // give null.
        ASSERT_TRUE(test::waitForRegistration(IBase::descriptor, instance, kTimeout));
        auto got = defaultServiceManager()->get(IBase::descriptor, instance);
        ASSERT_TRUE(got.isOk());
        remote = got.withDefault(nullptr);
        ASSERT_NE(remote, nullptr);
    }

    // Members are destroyed in reverse order: the proxy goes first, then the service, and the
    // manager last.
    ServiceManagerProcess manager;
    std::string instance;
    std::unique_ptr<ChildProcess> service;
    sp<IBase> remote;
    static inline int counter = 0;
};

TEST_F(CrossProcessTest, BaseMethodsCrossIntact) {
    EXPECT_TRUE(remote->isRemote());
    std::vector<std::string> chain;
    ASSERT_TRUE(::android::test::interfaceChainOf(*remote, &chain));
    EXPECT_EQ(chain, std::vector<std::string>{IBase::descriptor});

    std::string descriptor;
    ASSERT_TRUE(remote->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; }).isOk());
    EXPECT_EQ(descriptor, IBase::descriptor);

    // Starts at 0, so the check below also fails if the callback never runs. The comparison is
    // guarded by the size, as h[0] exists only then.
    size_t hashes = 0;
    ASSERT_TRUE(remote
                    ->getHashChain([&](const hidl_vec<hidl_array<uint8_t, 32>>& h) {
                        hashes = h.size();
                        if (h.size() == 1) {
                            EXPECT_EQ(0, memcmp(h[0].data(), hidl::base::V1_0::kIBaseHash, 32));
                        }
                    })
                    .isOk());
    EXPECT_EQ(hashes, 1u);

    DebugInfo info{};
    ASSERT_TRUE(remote->getDebugInfo([&](const DebugInfo& i) { info = i; }).isOk());
    EXPECT_EQ(info.pid, -1);  // not a debuggable build
    EXPECT_EQ(info.ptr, 0u);
    EXPECT_EQ(info.arch, hidl::base::V1_0::kBuildArchitecture);
    EXPECT_TRUE(remote->ping().isOk());
}

TEST_F(CrossProcessTest, DescriptorTravelsInHandleAndCallerIsKnown) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    native_handle_t* nh = native_handle_create(1, 0);
    nh->data[0] = fds[1];
    hidl_handle handle;
    // With true the handle owns nh and closes the write end itself, so the test closes only
    // fds[0].
    handle.setTo(nh, true);
    ASSERT_TRUE(remote->debug(handle, {"hello", "world"}).isOk());
    // The service must name this process as the caller: with pid 123 the text is "pid=123 hello
    // world".
    const std::string expected = "pid=" + std::to_string(getpid()) + " hello world";
    EXPECT_EQ(readWithTimeout(fds[0], expected.size()), expected);
    close(fds[0]);
}

TEST_F(CrossProcessTest, PeerKilledFiresDeathRecipientAndLaterCallsFail) {
    sp<DeathFlag> flag = new DeathFlag();
    ASSERT_TRUE(remote->linkToDeath(flag, 42).withDefault(false));
    service->kill();
    ASSERT_TRUE(flag->waitForDeath());
    EXPECT_EQ(flag->gotCookie, 42u);
    auto ret = remote->ping();
    EXPECT_FALSE(ret.isOk());
    EXPECT_TRUE(ret.isDeadObject());
    // The dead service leaves the registry too.
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    // The manager learns of the death by itself, perhaps later than this process, so the lookup is
    // repeated until it gives null or time runs out.
    while (defaultServiceManager()->get(IBase::descriptor, instance).withDefault(nullptr) !=
               nullptr &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(defaultServiceManager()->get(IBase::descriptor, instance).withDefault(nullptr),
              nullptr);
}

TEST_F(CrossProcessTest, PeerKilledMidCallGivesDeadObject) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    native_handle_t* nh = native_handle_create(1, 0);
    nh->data[0] = fds[1];
    hidl_handle handle;
    handle.setTo(nh, true);
    sp<DeathFlag> flag = new DeathFlag();
    ASSERT_TRUE(remote->linkToDeath(flag, 7).withDefault(false));

    // The call blocks until the service dies, so it needs a thread of its own while this one does
    // the killing.
    auto call = std::async(std::launch::async, [&] {
        auto ret = remote->debug(handle, {"block"});
        return std::make_pair(ret.isOk(), ret.isDeadObject());
    });
    // Kill only once the service is inside the call.
    EXPECT_NE(readWithTimeout(fds[0], 1).find("block"), std::string::npos);
    service->kill();
    ASSERT_EQ(call.wait_for(kTimeout), std::future_status::ready);
    auto [ok, dead] = call.get();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(dead);
    EXPECT_TRUE(flag->waitForDeath());
    close(fds[0]);
}

// The sockets' abstract addresses can be reached by any process: one of another user is refused.
TEST_F(CrossProcessTest, ProcessOfAnotherUserIsRefused) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    // The exit code tells the outcomes apart: 0 is a refusal, either no manager at all or a dead
    // object error on get(); 30 means the user could not be changed, 31 that the service was
    // reached, 32 that the call failed or came back empty in some other way.
    ChildProcess stranger([this] {
        // The group goes first, since a process that has given up root may no longer change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 30;
        sp<hidl::manager::V1_0::IServiceManager> sm = defaultServiceManager();
        if (sm == nullptr)
            return 0;
        auto got = sm->get(IBase::descriptor, instance);
        if (got.isOk() && got.withDefault(nullptr) != nullptr)
            return 31;
        return got.isDeadObject() ? 0 : 32;
    });
    int status = stranger.wait(kTimeout);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Our own calls still work.
    EXPECT_TRUE(remote->ping().isOk());
}

// Both recipients are linked to the same object, and the one that stays linked proves that notices
// went out.
TEST_F(CrossProcessTest, UnlinkedRecipientIsNotCalled) {
    sp<DeathFlag> linked = new DeathFlag();
    sp<DeathFlag> unlinked = new DeathFlag();
    ASSERT_TRUE(remote->linkToDeath(linked, 1).withDefault(false));
    ASSERT_TRUE(remote->linkToDeath(unlinked, 2).withDefault(false));
    EXPECT_TRUE(remote->unlinkToDeath(unlinked).withDefault(false));
    // The default is true here, so a failed call cannot pass for the expected false.
    EXPECT_FALSE(remote->unlinkToDeath(unlinked).withDefault(true));
    service->kill();
    ASSERT_TRUE(linked->waitForDeath());
    EXPECT_FALSE(unlinked->died);
}

// An object of this process, registered with the manager, is called back by another process;
// the other process sees our death.
TEST(CrossProcessCallbackTest, LocalObjectServedToAnotherProcess) {
    ServiceManagerProcess manager;
    ASSERT_TRUE(manager.running());
    const std::string mine = "mine";
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    // Set up before the object is registered but held until release(), so its lookup cannot come
    // before add().
    ChildProcess client(
        [&] {
            auto got = defaultServiceManager()->get(IBase::descriptor, mine);
            sp<IBase> obj = got.withDefault(nullptr);
            if (obj == nullptr || !obj->isRemote())
                return 20;
            native_handle_t* nh = native_handle_create(1, 0);
            nh->data[0] = fds[1];
            hidl_handle handle;
            handle.setTo(nh, true);
            return obj->debug(handle, {"from-child"}).isOk() ? 0 : 21;
        },
        ChildProcess::Start::kOnRelease);
    close(fds[1]);
    sp<IBase> local = new EchoService();
    ASSERT_TRUE(defaultServiceManager()->add(mine, local).withDefault(false));
    client.release();
    // Five bytes are enough to ask for: the text comes in one write, and a read takes all that is
    // there.
    const std::string out = readWithTimeout(fds[0], 5);
    EXPECT_EQ(out, "pid=" + std::to_string(client.pid()) + " from-child");
    int status = client.wait(kTimeout);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(fds[0]);
}

// An object whose only holders are other processes lives while one of them holds it: the service
// drops its own reference after registering, the manager's reference goes with the manager, and
// the object goes when the test drops its proxy.
TEST(CrossProcessLifetimeTest, ObjectLivesWhileAnotherProcessHoldsIt) {
    ServiceManagerProcess manager;
    ASSERT_TRUE(manager.running());
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    // Its destructor writes to the pipe, which lets the test see from outside when the object
    // goes.
    struct Tracked : public IBase {
        explicit Tracked(int fd) : mFd(fd) {}
        ~Tracked() override {
            ssize_t n = write(mFd, "gone", 4);
            (void)n;
        }
        int mFd;
    };
    ChildProcess service([&] {
        close(fds[0]);
        {
            // The block ends this process's own reference before serving begins, so from then on
            // remote holders alone keep the object.
            sp<IBase> obj = new Tracked(fds[1]);
            if (!defaultServiceManager()->add("tracked", obj).withDefault(false))
                return 1;
        }
        joinRpcThreadpool();
        return 0;
    });
    // The service now has the only write end, so its exit would show as end of file.
    close(fds[1]);
    ASSERT_TRUE(test::waitForRegistration(IBase::descriptor, "tracked", kTimeout));
    sp<IBase> remote =
        defaultServiceManager()->get(IBase::descriptor, "tracked").withDefault(nullptr);
    ASSERT_NE(remote, nullptr);

    // Takes away the manager's reference, leaving the proxy held by the test.
    kill(manager.pid(), SIGKILL);
    // The service has noticed the manager's end once the object is unregistered there too; give
    // it time, then the object must still answer.
    pollfd p{fds[0], POLLIN, 0};
    // 0 means nothing to read within 50 ms. Both "gone" and a closed write end would make poll()
    // return 1.
    EXPECT_EQ(poll(&p, 1, 50), 0) << "object went while the test still held it";
    EXPECT_TRUE(remote->ping().isOk());

    remote.clear();
    EXPECT_EQ(readWithTimeout(fds[0], 4), "gone");
    close(fds[0]);
}

}  // namespace
}  // namespace hardware
}  // namespace android
