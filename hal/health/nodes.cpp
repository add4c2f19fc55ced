#include "nodes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <halos/Os.h>

namespace healthd_board {

namespace {
constexpr int kSocPollLastCounter = 200;
constexpr unsigned kSocPollSleepMs = 200;
}  // namespace

void klogf(int level, const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    halos::klog(level, text);
}

int write_file_int(const char* path, int value) {
    int fd = halos::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[16];
    int len = snprintf(text, sizeof(text), "%d\n", value);
    ssize_t written = halos::write(fd, text, static_cast<size_t>(len));
    halos::close(fd);
    return written > 0 ? 0 : -1;
}

ssize_t readText(int fd, char* buf, size_t size) {
    ssize_t rc = halos::read(fd, buf, size);
    buf[rc > 0 ? rc : 0] = '\0';
    return rc;
}

bool parseInt(const char* text, int* value) {
    return sscanf(text, "%d", value) == 1;
}

int pollSocReady(int fd, size_t readSize, void (*onReadFailure)(ssize_t rc)) {
    int ready = 0;
    char buf[16];
    if (readSize >= sizeof(buf))
        readSize = sizeof(buf) - 1;
    for (int counter = 0;; ++counter) {
        ssize_t rc = readText(fd, buf, readSize);
        if (rc < 1) {
            onReadFailure(rc);
            break;
        }
        if (!parseInt(buf, &ready))
            ready = 0;
        if (ready > 0 || counter > kSocPollLastCounter)
            break;
        halos::sleepMs(kSocPollSleepMs);
        halos::lseek(fd, 0, SEEK_SET);
    }
    return ready;
}

}  // namespace healthd_board
