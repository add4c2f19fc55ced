// The product's back end for what the platform provides: properties, the kernel log and reboots.
#include <linux/reboot.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cutils/android_reboot.h>
#include <cutils/klog.h>
#include <cutils/properties.h>

#include "halos/Os.h"

namespace halos {

int propertyGet(const char* key, char* value, const char* defaultValue) {
    return ::property_get(key, value, defaultValue);
}
void klog(int level, const char* text) {
    ::klog_write(level, "%s", text);
}
int androidReboot(unsigned cmd, int flags, const char* arg) {
    return ::android_reboot(static_cast<int>(cmd), flags, arg);
}
int rebootRestart2(const char* arg) {
    return static_cast<int>(::syscall(SYS_reboot, LINUX_REBOOT_MAGIC1, LINUX_REBOOT_MAGIC2,
                                      LINUX_REBOOT_CMD_RESTART2, arg));
}

}  // namespace halos
