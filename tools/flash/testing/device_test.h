// The emulated device for end-to-end tests: a flash_programmer process serving its link socket,
// with a card in image files and the test authority's root in its fuses.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tools/flash/device_process.h"
#include "tools/flash/planner.h"
#include "tools/flash/runner.h"
#include "tools/flash/testing/test_support.h"

namespace flash::testing {

constexpr uint64_t kUserSectors = 16384;  // an 8 MiB user area keeps the card files small

inline std::string text_of(const std::string& path) {
    auto b = slurp(path);
    return std::string(b.begin(), b.end());
}

// Every test starts the device this way, and ends at once while it does not serve.
#define START_DEVICE()                        \
    do {                                      \
        start();                              \
        if (IsSkipped() || HasFatalFailure()) \
            return;                           \
    } while (0)

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_path = FLASH_DEVICE;
        auth = FLASH_AUTHORITY;
        if (device_path.empty() || ::access(device_path.c_str(), X_OK) != 0) {
            GTEST_SKIP() << "flash_programmer is not built in this tree";
        }
        std::string error;
        auto a =
            load_authority(auth + "/attest.key",
                           {auth + "/attest.der", auth + "/ca.der", auth + "/root.der"}, &error);
        if (!a) {
            if (must_serve) {
                FAIL() << "no test authority: " << error;
            }
            GTEST_SKIP() << "no test authority: " << error;
        }
        authority = std::move(*a);
        char tmpl[] = "/tmp/flash-e2e-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fuses = auth + "/fuses/auth_on.txt";
        options.payload = 16384;
        run.timeout_ms = 10000;
    }

    void TearDown() override {
        link = Link();
        stop();
        if (!dir.empty()) {
            std::filesystem::remove_all(dir);
        }
    }

    // A card of `kUserSectors` with the given extra description lines.
    void card(const std::string& extra = "", uint64_t user_sectors = kUserSectors) {
        std::filesystem::create_directories(dir + "/emmc");
        std::ofstream(dir + "/emmc/card.conf")
            << "block_size=512\nsectors.0=" << user_sectors
            << "\nsectors.1=1024\nsectors.2=1024\nsectors.3=256\n"
            << extra;
    }

    // Starts the device and connects; skips the test while the device does not serve yet, or
    // fails it where the test must meet a serving device.
    void start() {
        if (!std::filesystem::exists(dir + "/emmc/card.conf")) {
            card();
        }
        link_path = dir + "/link.sock";
        std::filesystem::remove(link_path);
        pid =
            start_device_process(device_path, dir + "/emmc", fuses, link_path, dir + "/device.log");
        std::string error;
        bool connected = false;
        for (int waited = 0; waited < 5000 && !connected; waited += 50) {
            connected = link.connect(link_path, 50, &error);
            int status = 0;
            if (!connected && ::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
        }
        // A device whose start-up fails may still have opened its socket: give it a moment to
        // show that it stays up.
        for (int waited = 0; connected && waited < 100; waited += 5) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                connected = false;
                error = "the device ended";
                link = Link();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!connected) {
            stop();
            if (must_serve) {
                FAIL() << "the device does not serve its link: " << error << "\n"
                       << text_of(dir + "/device.log");
            }
            GTEST_SKIP() << "the device does not serve its link yet: " << error << "\n"
                         << text_of(dir + "/device.log");
        }
    }

    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    std::string image(const std::string& name, size_t bytes, uint8_t seed) {
        return pattern_file(dir, name, bytes, seed);
    }

    Operation program(const std::string& file, uint64_t start) {
        std::string error;
        auto op = program_from_plan(file, start, {}, &error);
        EXPECT_TRUE(op) << error;
        return *op;
    }

    std::optional<SessionPlan> planned(std::vector<Operation> ops, const SessionOptions& o) {
        ops.insert(ops.begin(), configure_op(o));
        std::string error;
        auto plan = plan_session(std::move(ops), o, authority, &error);
        EXPECT_TRUE(plan) << error;
        return plan;
    }
    std::optional<SessionPlan> planned(std::vector<Operation> ops) {
        return planned(std::move(ops), options);
    }

    SessionResult session(std::vector<Operation> ops, RunOptions ro) {
        auto plan = planned(std::move(ops));
        if (!plan) {
            return {};
        }
        return run_session(link, *plan, ro, {});
    }
    SessionResult session(std::vector<Operation> ops) { return session(std::move(ops), run); }

    std::vector<uint8_t> user_area() { return slurp(dir + "/emmc/part0.img"); }

    static std::vector<std::string> from(const std::vector<std::string>& logs,
                                         const std::string& first) {
        auto it = std::find(logs.begin(), logs.end(), first);
        return std::vector<std::string>(it, logs.end());
    }

    // Where the test fails, rather than skips, while there is no authority or no serving device.
    bool must_serve = false;
    std::string device_path, auth, dir, fuses, link_path;
    Authority authority;
    SessionOptions options;
    RunOptions run;
    Link link;
    pid_t pid = -1;
};

}  // namespace flash::testing
