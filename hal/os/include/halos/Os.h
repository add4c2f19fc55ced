// The few system services the HAL services use. The services call only these; the product links
// the back end that calls the kernel, tests link one that works in a folder of their own with
// scripted device nodes and a virtual clock (halos/FakeOs.h).
//
// Paths are the logical ones (/sys/..., /persist/..., /dev/...); results and errno are those of
// the system call each function is named after.
#pragma once

#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/types.h>

#include <ctime>

namespace halos {

int open(const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buf, size_t count);
ssize_t write(int fd, const void* buf, size_t count);
off_t lseek(int fd, off_t offset, int whence);
int fsync(int fd);
int fstat(int fd, struct stat* st);
int fchmod(int fd, mode_t mode);
int access(const char* path, int mode);
int rename(const char* from, const char* to);
int unlink(const char* path);
int ioctl(int fd, unsigned long request, void* arg);

int clockGettime(clockid_t clock, struct timespec* ts);
void sleepMs(unsigned ms);

int epollCreate();
int epollCtl(int epfd, int op, int fd, struct epoll_event* event);
int epollWait(int epfd, struct epoll_event* events, int maxEvents, int timeoutMs);
int timerfdCreate(clockid_t clock, int flags);
int timerfdSettime(int fd, int flags, const struct itimerspec* value);

// The platform's property store; copies at most PROPERTY_VALUE_MAX bytes with the terminator.
int propertyGet(const char* key, char* value, const char* defaultValue);
// One line of the kernel log, already formatted (it carries its own "<level>" prefix).
void klog(int level, const char* text);
// The platform's reboot request (command and argument as the platform's android_reboot takes).
int androidReboot(unsigned cmd, int flags, const char* arg);
// The reboot system call with LINUX_REBOOT_CMD_RESTART2 and its argument.
int rebootRestart2(const char* arg);

}  // namespace halos
