#include <androidtest/ServiceManagerProcess.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include <android/hidl/manager/1.0/BnHwServiceManager.h>
#include <hidl/ServiceManagement.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>

#include "../../servicemanager/ServiceManager.h"

namespace android {
namespace test {
namespace {

bool reachable(const std::string& address) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    memcpy(sa.sun_path + 1, address.data(), address.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0;
    close(fd);
    return ok;
}

}  // namespace

ServiceManagerProcess::ServiceManagerProcess(std::vector<std::string> transports) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    mAddress = "hwsm.test." + std::to_string(getpid()) + "." + std::to_string(counter++) + "." +
               std::to_string(rd());
    const char* saved = getenv("HWSERVICEMANAGER_ADDRESS");
    if (saved != nullptr) {
        mHadSavedAddress = true;
        mSavedAddress = saved;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HWSERVICEMANAGER_ADDRESS", mAddress.c_str(), 1);
        sp<hardware::ServiceManager> manager = new hardware::ServiceManager();
        for (const auto& rule : transports) {
            if (!manager->addTransportRule(rule))
                _exit(2);
        }
        sp<hidl::manager::V1_0::BnHwServiceManager> stub =
            new hidl::manager::V1_0::BnHwServiceManager(manager);
        if (!hardware::ProcessState::self()->becomeContextManager(stub))
            _exit(1);
        hardware::IPCThreadState::self()->joinThreadPool();
        _exit(0);
    }
    if (pid < 0)
        return;
    setenv("HWSERVICEMANAGER_ADDRESS", mAddress.c_str(), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reachable(mAddress)) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mPid = pid;
}

ServiceManagerProcess::~ServiceManagerProcess() {
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        int status;
        waitpid(mPid, &status, 0);
    }
    if (mHadSavedAddress) {
        setenv("HWSERVICEMANAGER_ADDRESS", mSavedAddress.c_str(), 1);
    } else {
        unsetenv("HWSERVICEMANAGER_ADDRESS");
    }
}

bool waitForRegistration(const std::string& descriptor, const std::string& instance,
                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        sp<hidl::manager::V1_0::IServiceManager> manager = hardware::defaultServiceManager();
        if (manager != nullptr) {
            auto ret = manager->get(descriptor, instance);
            if (ret.isOk() && ret.withDefault(nullptr) != nullptr)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace test
}  // namespace android
