#include <hidl/ServiceManagement.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include <android/hidl/base/1.0/IBase.h>
#include <androidtest/ChildProcess.h>
#include <androidtest/ScriptedServiceManager.h>
#include <androidtest/ServiceManagerOverride.h>
#include <androidtest/ServiceManagerProcess.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/ProcessState.h>

namespace android {
namespace hardware {
namespace {

using ::android::hidl::base::V1_0::IBase;
using ::android::hidl::manager::V1_0::IServiceManager;
using ::android::hidl::manager::V1_0::IServiceNotification;
using ::android::test::ChildProcess;
using ::android::test::ScriptedServiceManager;
using ::android::test::ServiceManagerOverride;
using ::android::test::ServiceManagerProcess;
using Transport = IServiceManager::Transport;
using namespace std::chrono_literals;

struct Notifications : public IServiceNotification {
    Return<void> onRegistration(const hidl_string& fqName, const hidl_string& name,
                                bool preexisting) override {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::string(fqName) + "/" + std::string(name) +
                       (preexisting ? " (preexisting)" : ""));
        cv.notify_all();
        return Void();
    }
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return seen.size() >= count; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> seen;
};

// A child process's body: serves a plain base object under `instance` until it is ended.
int serveBaseAs(const char* instance) {
    struct Plain : public IBase {};
    sp<IBase> obj = new Plain();
    if (!defaultServiceManager()->add(instance, obj).withDefault(false))
        return 1;
    joinRpcThreadpool();
    return 0;
}

constexpr const char* kChildDescriptor = "a.b@1.1::IFoo";
constexpr const char* kParentDescriptor = "a.b@1.0::IFoo";

// A child process's body: serves an object of an interface that extends another.
int serveChildAs(const char* instance) {
    struct Child : public IBase {
        Return<void> interfaceChain(interfaceChain_cb cb) override {
            cb({kChildDescriptor, kParentDescriptor, IBase::descriptor});
            return Void();
        }
    };
    sp<IBase> obj = new Child();
    if (!defaultServiceManager()->add(instance, obj).withDefault(false))
        return 1;
    joinRpcThreadpool();
    return 0;
}

TEST(ServiceManagementTest, NoManagerWhenNothingServesTheAddress) {
    setenv("HWSERVICEMANAGER_ADDRESS", ("nobody." + std::to_string(getpid())).c_str(), 1);
    EXPECT_EQ(defaultServiceManager(), nullptr);
    unsetenv("HWSERVICEMANAGER_ADDRESS");
}

TEST(ServiceManagementTest, OverrideScriptsTheManagers) {
    sp<ScriptedServiceManager> scripted = new ScriptedServiceManager();
    {
        ServiceManagerOverride o(scripted, nullptr);
        EXPECT_EQ(defaultServiceManager(), scripted);
        EXPECT_EQ(getPassthroughServiceManager(), nullptr);
    }
    {
        ServiceManagerOverride o(nullptr, scripted);
        EXPECT_EQ(defaultServiceManager(), nullptr);
        EXPECT_EQ(getPassthroughServiceManager(), scripted);
    }
    EXPECT_NE(getPassthroughServiceManager(), scripted);
}

TEST(ServiceManagementTest, WaitForHwServiceReturnsOnNotification) {
    sp<ScriptedServiceManager> scripted = new ScriptedServiceManager();
    scripted->onRegisterForNotifications = [](const std::string& fq, const std::string& name,
                                              const sp<IServiceNotification>& cb) {
        // Another instance first, which must not end the wait.
        cb->onRegistration(fq, "other", false);
        cb->onRegistration(fq, name, false);
        return Return<bool>(true);
    };
    ServiceManagerOverride o(scripted, nullptr);
    auto wait = std::async(std::launch::async,
                           [] { details::waitForHwService("a.b@1.0::IFoo", "default"); });
    ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(scripted->calls().size(), 1u);
    EXPECT_EQ(scripted->calls()[0].fqName, "a.b@1.0::IFoo");
    EXPECT_EQ(scripted->calls()[0].name, "default");
}

TEST(ServiceManagementTest, WaitForHwServiceGivesUpWhenRegistrationFails) {
    sp<ScriptedServiceManager> scripted = new ScriptedServiceManager();
    ServiceManagerOverride o(scripted, nullptr);
    auto wait = std::async(std::launch::async,
                           [] { details::waitForHwService("a.b@1.0::IFoo", "default"); });
    EXPECT_EQ(wait.wait_for(10s), std::future_status::ready);
}

TEST(ServiceManagerProcessTest, TransportsRegistrationsAndNotifications) {
    ServiceManagerProcess manager({std::string(IBase::descriptor) + "/fixed=passthrough",
                                   std::string(IBase::descriptor) + "/later=hwbinder"});
    ASSERT_TRUE(manager.running());
    ChildProcess child([] { return serveBaseAs("later"); }, ChildProcess::Start::kOnRelease);
    sp<IServiceManager> sm = defaultServiceManager();
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->getTransport(IBase::descriptor, "fixed").withDefault(Transport::EMPTY),
              Transport::PASSTHROUGH);
    EXPECT_EQ(sm->getTransport(IBase::descriptor, "later").withDefault(Transport::EMPTY),
              Transport::HWBINDER);
    EXPECT_EQ(sm->getTransport(IBase::descriptor, "mine").withDefault(Transport::HWBINDER),
              Transport::EMPTY);

    struct Plain : public IBase {};
    sp<IBase> mine = new Plain();
    ASSERT_TRUE(sm->add("mine", mine).withDefault(false));
    EXPECT_EQ(sm->getTransport(IBase::descriptor, "mine").withDefault(Transport::EMPTY),
              Transport::HWBINDER);
    // Our own object comes back as itself, not as a proxy.
    EXPECT_EQ(sm->get(IBase::descriptor, "mine").withDefault(nullptr), mine);
    EXPECT_EQ(sm->get(IBase::descriptor, "absent").withDefault(mine), nullptr);

    sp<Notifications> notes = new Notifications();
    ASSERT_TRUE(sm->registerForNotifications(IBase::descriptor, "", notes).withDefault(false));
    ASSERT_TRUE(notes->waitFor(1));
    child.release();
    ASSERT_TRUE(notes->waitFor(2));
    std::lock_guard<std::mutex> lock(notes->mutex);
    EXPECT_EQ(notes->seen[0], std::string(IBase::descriptor) + "/mine (preexisting)");
    EXPECT_EQ(notes->seen[1], std::string(IBase::descriptor) + "/later");
}

TEST(ServiceManagerProcessTest, WaitForHwServiceBlocksUntilRegistered) {
    ServiceManagerProcess manager;
    ASSERT_TRUE(manager.running());
    ChildProcess child([] { return serveBaseAs("slow"); }, ChildProcess::Start::kOnRelease);
    auto wait = std::async(std::launch::async,
                           [] { details::waitForHwService(IBase::descriptor, "slow"); });
    EXPECT_EQ(wait.wait_for(20ms), std::future_status::timeout);
    child.release();
    EXPECT_EQ(wait.wait_for(10s), std::future_status::ready);
}

// Those waiting for a parent interface hear of a child that registers under it, by the name they
// asked for.
TEST(ServiceManagerProcessTest, ChildRegistrationWakesWaitersOfItsParent) {
    ServiceManagerProcess manager;
    ASSERT_TRUE(manager.running());
    ChildProcess child([] { return serveChildAs("late"); }, ChildProcess::Start::kOnRelease);
    sp<Notifications> notes = new Notifications();
    ASSERT_TRUE(defaultServiceManager()
                    ->registerForNotifications(kParentDescriptor, "late", notes)
                    .withDefault(false));
    auto wait = std::async(std::launch::async,
                           [] { details::waitForHwService(kParentDescriptor, "late"); });
    EXPECT_EQ(wait.wait_for(20ms), std::future_status::timeout);
    child.release();
    EXPECT_EQ(wait.wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(notes->waitFor(1));
    std::lock_guard<std::mutex> lock(notes->mutex);
    EXPECT_EQ(notes->seen, std::vector<std::string>{std::string(kParentDescriptor) + "/late"});
}

// The hwservicemanager executable itself. It runs only where this test can exec it: an emulated
// build cannot start another emulated binary.
TEST(ServiceManagerExecutableTest, ServesRulesAndRegistrations) {
#ifndef HWSERVICEMANAGER_PATH
    GTEST_SKIP() << "not a native build";
#else
    const std::string address = "hwsm.exec." + std::to_string(getpid());
    setenv("HWSERVICEMANAGER_ADDRESS", address.c_str(), 1);
    // Looked for before it starts: found all the same once it is up.
    EXPECT_EQ(defaultServiceManager(), nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execl(HWSERVICEMANAGER_PATH, HWSERVICEMANAGER_PATH, "--address", address.c_str(),
              "--transport", "a.b@1.0::IFoo/x=passthrough", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            int status;
            waitpid(pid, &status, 0);
            unsetenv("HWSERVICEMANAGER_ADDRESS");
        }
    } reaper{pid};
    sp<IServiceManager> sm;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((sm = defaultServiceManager()) == nullptr &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->getTransport("a.b@1.0::IFoo", "x").withDefault(Transport::EMPTY),
              Transport::PASSTHROUGH);
    struct Plain : public IBase {};
    sp<IBase> obj = new Plain();
    EXPECT_TRUE(sm->add("exec", obj).withDefault(false));
    EXPECT_EQ(sm->get(IBase::descriptor, "exec").withDefault(nullptr), obj);
#endif
}

TEST(PassthroughManagerTest, LoadsImplementationLibrary) {
    setenv("HIDL_PASSTHROUGH_PATH", "/nonexistent:" PASSTHROUGH_IMPL_DIR, 1);
    sp<IServiceManager> pt = getPassthroughServiceManager();
    ASSERT_NE(pt, nullptr);
    sp<IBase> obj = pt->get(IBase::descriptor, "inst").withDefault(nullptr);
    ASSERT_NE(obj, nullptr);
    EXPECT_FALSE(obj->isRemote());
    std::string d;
    obj->interfaceDescriptor([&](const hidl_string& s) { d = s; });
    EXPECT_EQ(d, std::string(IBase::descriptor) + "/inst");
    EXPECT_EQ(pt->get(IBase::descriptor, "missing").withDefault(obj), nullptr);
    // No library for the package, and descriptors that would name another path.
    EXPECT_EQ(pt->get("a.b@1.0::IFoo", "inst").withDefault(obj), nullptr);
    EXPECT_EQ(pt->get("../tests/android.hidl.base@1.0::IBase", "inst").withDefault(obj), nullptr);
    EXPECT_EQ(pt->get("android.hidl.base@1.0", "inst").withDefault(obj), nullptr);
    unsetenv("HIDL_PASSTHROUGH_PATH");
}

}  // namespace
}  // namespace hardware
}  // namespace android
