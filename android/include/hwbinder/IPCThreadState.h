#pragma once

#include <sys/types.h>

#include <cstdint>

#include <utils/Errors.h>

namespace android {
namespace hardware {

// Per-thread view of the transaction being served.
class IPCThreadState {
  public:
    static IPCThreadState* self();

    // The caller of the transaction this thread serves (from the connection's credentials), or
    // this process when it serves none.
    pid_t getCallingPid() const;
    uid_t getCallingUid() const;

    // Blocks the calling thread for ever: the process serves calls on its connection threads.
    void joinThreadPool(bool isMain = true);
    void flushCommands() {}

    // Scope of one incoming transaction; restores the previous caller.
    struct CallScope {
        CallScope(pid_t pid, uid_t uid);
        ~CallScope();
        pid_t savedPid;
        uid_t savedUid;
    };

  private:
    IPCThreadState();
    pid_t mCallingPid;
    uid_t mCallingUid;
};

}  // namespace hardware
}  // namespace android
