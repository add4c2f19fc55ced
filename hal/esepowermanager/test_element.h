// The secure element behind a fake /dev/nq-nci: its power state and every ioctl it was sent.
#pragma once

#include <halos/FakeOs.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace esetest {

constexpr unsigned long kSetPower = 0x4004e902;
constexpr unsigned long kGetPower = 0x8004e903;

class TestElement {
  public:
    explicit TestElement(halos::fake::FakeOs& os) {
        os.setIoctl("/dev/nq-nci", [this](unsigned long request, void* arg) {
            std::lock_guard<std::mutex> lock(mutex);
            if (request == kGetPower) {
                requests.push_back("get");
                return powered ? 1 : 0;
            }
            if (request == kSetPower) {
                auto off = reinterpret_cast<uintptr_t>(arg);
                requests.push_back(off == 0 ? "on" : "off");
                powered = off == 0;
                return 0;
            }
            return -ENOTTY;
        });
    }
    bool isPowered() {
        std::lock_guard<std::mutex> lock(mutex);
        return powered;
    }
    void setPowered(bool on) {
        std::lock_guard<std::mutex> lock(mutex);
        powered = on;
    }
    std::vector<std::string> sent() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        requests.clear();
    }

  private:
    std::mutex mutex;
    bool powered = false;
    std::vector<std::string> requests;
};

}  // namespace esetest
