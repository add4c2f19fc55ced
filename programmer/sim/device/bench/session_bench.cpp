// Sessions one after another against the emulated device, each by a new host over a new
// connection with validation on (a signed table, a "configure" and a "nop"), as a factory line
// runs them. The device serves for as long as it runs, so its memory must stay flat.
//
// 1000 sessions (50 in the brief run that ctest makes; DEVICE_BENCH_SESSIONS overrides).
// Counters: rss_before_KiB is the device's resident size after a warm-up of 20 sessions,
// rss_after_KiB after all of them, growth_B_per_session the difference spread over them.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tools/flash/device_process.h"
#include "tools/flash/planner.h"
#include "tools/flash/runner.h"

namespace {

using namespace flash;
namespace fs = std::filesystem;

uint64_t g_sessions = 1000;
constexpr uint64_t kWarmUp = 20;

struct Device {
    std::string dir, link_path, error;
    pid_t pid = -1;
    std::optional<SessionPlan> plan;

    ~Device() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) {
            fs::remove_all(dir);
        }
    }

    bool start() {
        const std::string device = FLASH_DEVICE;
        const std::string auth = FLASH_AUTHORITY;
        if (device.empty()) {
            error = "flash_programmer is not built";
            return false;
        }
        auto authority =
            load_authority(auth + "/attest.key",
                           {auth + "/attest.der", auth + "/ca.der", auth + "/root.der"}, &error);
        if (!authority) {
            return false;
        }
        SessionOptions o;
        plan = plan_session({configure_op(o), nop_op()}, o, *authority, &error);
        if (!plan) {
            return false;
        }
        char tmpl[] = "/tmp/device-session-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::create_directories(dir + "/emmc");
        std::ofstream(dir + "/emmc/card.conf")
            << "block_size=512\nsectors.0=16384\nsectors.1=1024\nsectors.2=1024\nsectors.3=256\n";
        link_path = dir + "/link.sock";
        pid = start_device_process(device, dir + "/emmc", auth + "/fuses/auth_on.txt", link_path,
                                   dir + "/device.log");
        return pid > 0;
    }

    // One host: connects, runs its session, goes away.
    bool session() {
        Link link;
        if (!link.connect(link_path, 5000, &error)) {
            return false;
        }
        RunOptions ro;
        ro.timeout_ms = 10000;
        ro.retry_signed_table = false;  // every host finds the device ready
        SessionResult r = run_session(link, *plan, ro, {});
        if (!r.ok) {
            error = r.error;
        }
        return r.ok;
    }

    double rss_kib() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::strtod(line.c_str() + 6, nullptr);
            }
        }
        return 0;
    }
};

void BM_SessionsByNewHosts(benchmark::State& state) {
    Device d;
    if (!d.start()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    for (uint64_t i = 0; i < kWarmUp; ++i) {
        if (!d.session()) {
            state.SkipWithError(("warm-up session: " + d.error).c_str());
            return;
        }
    }
    const double before = d.rss_kib();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (uint64_t i = 0; i < g_sessions; ++i) {
            if (!d.session()) {
                state.SkipWithError(("session " + std::to_string(i) + ": " + d.error).c_str());
                return;
            }
        }
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    const double after = d.rss_kib();
    const double sessions = static_cast<double>(state.iterations() * g_sessions);
    state.counters["sessions"] = sessions;
    state.counters["rss_before_KiB"] = before;
    state.counters["rss_after_KiB"] = after;
    state.counters["growth_B_per_session"] = (after - before) * 1024.0 / sessions;
    state.counters["ms_per_session"] = seconds * 1000.0 / sessions;
}

BENCHMARK(BM_SessionsByNewHosts)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // ctest's brief run asks for a tiny minimum time: fewer sessions keep it brief too.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 &&
            std::strtod(argv[i] + 21, nullptr) < 0.01) {
            g_sessions = 50;
        }
    }
    if (const char* n = std::getenv("DEVICE_BENCH_SESSIONS")) {
        g_sessions = std::max<uint64_t>(1, std::strtoull(n, nullptr, 10));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
