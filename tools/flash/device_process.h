// The emulated device as a child process: the demo's and the end-to-end tests' way to start it.
#pragma once

#include <sys/types.h>

#include <string>

namespace flash {

// Starts `device` (a flash_programmer executable) on the card in `emmc`, the fuse file `fuses`
// and the link socket `link`, its output going to the file `log`. The child's process id, or
// -1 when no process could be made.
pid_t start_device_process(const std::string& device, const std::string& emmc,
                           const std::string& fuses, const std::string& link,
                           const std::string& log);

}  // namespace flash
