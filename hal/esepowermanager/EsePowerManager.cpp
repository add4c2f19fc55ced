#define LOG_TAG "eSEPowerManager"

#include "EsePowerManager.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <halos/Os.h>
#include <hwbinder/IPCThreadState.h>
#include <log/log.h>

namespace vendor {
namespace orv {
namespace esepowermanager {
namespace V1_0 {
namespace implementation {

namespace {

constexpr const char* kNode = "/dev/nq-nci";
constexpr unsigned long ESE_SET_PWR = 0x4004e902;
constexpr unsigned long ESE_GET_PWR = 0x8004e903;
constexpr uintptr_t kPowerOn = 0;
constexpr uintptr_t kPowerOff = 1;

struct Holder {
    sp<IBase> callback;
    sp<EsePowerManagerDeathRecipient> recipient;
};

// One for the process: every manager the entry point returns shares the holders and the node.
struct ProcessState {
    std::mutex mutex;
    int fd = -1;
    std::map<int32_t, Holder> holders;
};

ProcessState& process() {
    static ProcessState* state = new ProcessState;  // lives for the process
    return *state;
}

bool openNode(ProcessState& s, const char* method) {
    if (s.fd != -1)
        return true;
    s.fd = halos::open(kNode, O_RDWR | O_CLOEXEC);
    if (s.fd < 0) {
        ALOGE("%s: eSE opening failed : %s", method, strerror(errno));
        s.fd = -1;
        return false;
    }
    return true;
}

void closeNode(ProcessState& s) {
    if (s.fd == -1)
        return;
    if (halos::close(s.fd) != 0)
        ALOGE("%s: eSE ioctl close failed : %s", "closeNode", strerror(errno));
    s.fd = -1;
}

int setPower(ProcessState& s, uintptr_t off) {
    return halos::ioctl(s.fd, ESE_SET_PWR, reinterpret_cast<void*>(off));
}

int getPower(ProcessState& s) {
    return halos::ioctl(s.fd, ESE_GET_PWR, nullptr);
}

pid_t callingPid() {
    return ::android::hardware::IPCThreadState::self()->getCallingPid();
}

}  // namespace

void EsePowerManagerDeathRecipient::serviceDied(uint64_t, const wp<IBase>&) {
    if (sp<EsePowerManager> manager = mManager.promote())
        manager->ClientDiedNotifier(mPid);
    else
        EsePowerManager::holderDied(mPid);
}

Return<int32_t> EsePowerManager::powerOn(const sp<IBase>& callback) {
    ProcessState& s = process();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (callback == nullptr) {
        ALOGE("callback == nullptr!");
        return -1;
    }
    pid_t pid = callingPid();
    ALOGD("Power ON - PID=%d", pid);
    if (!openNode(s, "powerOn"))
        return -1;

    int powered = getPower(s);
    if (powered < 0) {
        ALOGE("%s: ESE_GET_PWR failed: %s", "powerOn", strerror(errno));
        closeNode(s);
        return -1;
    }
    bool switchedOn = false;
    if (powered != 0) {
        ALOGD("eSE already powered ON");
    } else {
        if (!s.holders.empty()) {
            ALOGW("pidList out of sync ...");
            for (const auto& [holder, record] : s.holders)
                ALOGW("MAP PID=%d !", holder);
        }
        if (setPower(s, kPowerOn) < 0) {
            ALOGE("%s: ESE_SET_PWR failed: %s", "powerOn", strerror(errno));
            closeNode(s);
            return -1;
        }
        switchedOn = true;
    }

    // A process holds the element once, through its first callback.
    if (s.holders.count(pid) != 0)
        return 1;

    sp<EsePowerManagerDeathRecipient> recipient = new EsePowerManagerDeathRecipient(this, pid);
    Return<bool> linked = callback->linkToDeath(recipient, 0);
    if (!linked.isOk() || !static_cast<bool>(linked)) {
        ALOGE("%s: linkToDeath failed - PID=%d", "powerOn", pid);
        if (switchedOn) {
            if (setPower(s, kPowerOff) < 0)
                ALOGE("%s: eSE ioctl failed : %s", "powerOn", strerror(errno));
            closeNode(s);
        }
        return -1;
    }
    mLastCallback = callback;
    mLastRecipient = recipient;
    s.holders.emplace(pid, Holder{callback, recipient});
    return 1;
}

Return<int32_t> EsePowerManager::powerOff() {
    ProcessState& s = process();
    std::lock_guard<std::mutex> lock(s.mutex);
    pid_t pid = callingPid();
    ALOGD("Power OFF - PID=%d", pid);
    auto it = s.holders.find(pid);
    if (it == s.holders.end()) {
        ALOGE("PID=%d not registered !", pid);
        return -1;
    }
    if (it->second.callback != nullptr && it->second.recipient != nullptr)
        it->second.callback->unlinkToDeath(it->second.recipient);
    s.holders.erase(it);

    if (!s.holders.empty())
        return 1;
    if (s.fd == -1) {
        ALOGD("%s: eSE file not opened - let's assume it's off", "powerOff");
        return 0;
    }
    if (setPower(s, kPowerOff) < 0) {
        ALOGE("%s: eSE ioctl failed : %s", "powerOff", strerror(errno));
        closeNode(s);
        return -1;
    }
    ALOGD("eSE powered OFF - PID=%d", pid);
    closeNode(s);
    return 0;
}

Return<int32_t> EsePowerManager::getState() {
    ProcessState& s = process();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!openNode(s, "getState"))
        return -1;
    int powered = getPower(s);
    if (powered < 0) {
        ALOGE("%s: eSE ioctl failed : %s", "getState", strerror(errno));
        closeNode(s);
        return -1;
    }
    return powered != 0 ? 1 : 0;
}

// Any client may switch the element off for everyone, as the platform's callers expect.
Return<int32_t> EsePowerManager::killall() {
    ProcessState& s = process();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.holders.clear();
    if (!openNode(s, "killall"))
        return -1;
    if (setPower(s, kPowerOff) < 0) {
        ALOGE("%s: eSE ioctl failed : %s", "killall", strerror(errno));
        closeNode(s);
        return -1;
    }
    closeNode(s);
    ALOGD("eSE powered OFF");
    return 0;
}

void EsePowerManager::ClientDiedNotifier(int pid) {
    holderDied(pid);
}

void EsePowerManager::holderDied(int pid) {
    ProcessState& s = process();
    std::lock_guard<std::mutex> lock(s.mutex);
    ALOGE("Client died - PID :  %d", pid);
    s.holders.erase(pid);
    if (!s.holders.empty())
        return;
    if (s.fd == -1) {
        ALOGD("NQ_NODE not opened - let's assume eSE is off");
        return;
    }
    if (setPower(s, kPowerOff) < 0)
        ALOGE("%s: eSE ioctl failed : %s", "ClientDiedNotifier", strerror(errno));
    ALOGD("eSE powered OFF -no more Pids in the map");
    closeNode(s);
}

void resetEseProcessState() {
    ProcessState& s = process();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.holders.clear();
    closeNode(s);
}

IEsePowerManager* HIDL_FETCH_IEsePowerManager(const char*) {
    return new EsePowerManager();
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace esepowermanager
}  // namespace orv
}  // namespace vendor
