#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace android {
namespace test {

// Starts the hwservicemanager executable at a fresh address and points this process (and the
// children it forks later) at it through $HWSERVICEMANAGER_ADDRESS; stops it and restores the
// variable on destruction. transports lists "<descriptor>/<instance>=hwbinder|passthrough"
// answers for getTransport (otherwise: HWBINDER while registered, else EMPTY).
class ServiceManagerProcess {
  public:
    explicit ServiceManagerProcess(std::vector<std::string> transports = {});
    ~ServiceManagerProcess();
    ServiceManagerProcess(const ServiceManagerProcess&) = delete;
    ServiceManagerProcess& operator=(const ServiceManagerProcess&) = delete;

    bool running() const { return mPid > 0; }
    pid_t pid() const { return mPid; }
    const std::string& address() const { return mAddress; }

  private:
    pid_t mPid = -1;
    std::string mAddress;
    std::string mSavedAddress;
    bool mHadSavedAddress = false;
};

// Polls the default service manager until (descriptor, instance) is registered; false after
// timeout.
bool waitForRegistration(const std::string& descriptor, const std::string& instance,
                         std::chrono::milliseconds timeout);

}  // namespace test
}  // namespace android
