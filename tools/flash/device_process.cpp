#include "tools/flash/device_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace flash {

pid_t start_device_process(const std::string& device, const std::string& emmc,
                           const std::string& fuses, const std::string& link,
                           const std::string& log) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execl(device.c_str(), device.c_str(), "--emmc", emmc.c_str(), "--fuses", fuses.c_str(),
                "--link", link.c_str(), static_cast<char*>(nullptr));
        std::perror("exec");
        ::_exit(127);
    }
    return pid;
}

}  // namespace flash
