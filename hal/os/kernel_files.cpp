// The product's back end: each call goes straight to the kernel.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "halos/Os.h"

// Lets the check of the test programs tell this back end from the fake one.
extern "C" __attribute__((used)) const char halos_kernel_backend[] = "kernel";

namespace halos {

int open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int close(int fd) {
    return ::close(fd);
}
ssize_t read(int fd, void* buf, size_t count) {
    return ::read(fd, buf, count);
}
ssize_t write(int fd, const void* buf, size_t count) {
    return ::write(fd, buf, count);
}
off_t lseek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}
int fsync(int fd) {
    return ::fsync(fd);
}
int fstat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}
int fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int access(const char* path, int mode) {
    return ::access(path, mode);
}
int rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int unlink(const char* path) {
    return ::unlink(path);
}
int ioctl(int fd, unsigned long request, void* arg) {
    return ::ioctl(fd, request, arg);
}

int clockGettime(clockid_t clock, struct timespec* ts) {
    return ::clock_gettime(clock, ts);
}
void sleepMs(unsigned ms) {
    struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int epollCreate() {
    return ::epoll_create(1);
}
int epollCtl(int epfd, int op, int fd, struct epoll_event* event) {
    return ::epoll_ctl(epfd, op, fd, event);
}
int epollWait(int epfd, struct epoll_event* events, int maxEvents, int timeoutMs) {
    return ::epoll_wait(epfd, events, maxEvents, timeoutMs);
}
int timerfdCreate(clockid_t clock, int flags) {
    return ::timerfd_create(clock, flags);
}
int timerfdSettime(int fd, int flags, const struct itimerspec* value) {
    return ::timerfd_settime(fd, flags, value, nullptr);
}

}  // namespace halos
