// The device's flash, read and digest rates against the reference loop, in one run.
//
// The image is 256 MiB (8 MiB in the brief run that ctest makes; FLASH_BENCH_MIB overrides).
// Counters: ref_MiBps is the reference loop's rate, ratio the benchmark's rate over it,
// device_rss_MiB the device's resident size after the run (it must not grow with the image).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "programmer/security/sha256.h"
#include "tools/flash/device_process.h"
#include "tools/flash/planner.h"
#include "tools/flash/runner.h"
#include "tools/flash/testing/test_support.h"

namespace {

using namespace flash;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

uint64_t g_mib = 256;
constexpr uint64_t kChunk = 16384;

struct Env {
    std::string dir, image, link_path;
    pid_t device = -1;
    std::optional<Authority> authority;
    std::string error;
    double ref_mibps = 0;
    double plan_seconds = 0;
    std::optional<SessionPlan> flash_plan, verify_plan, read_plan, digest_plan;
    Link link;

    ~Env() {
        link = Link();
        if (device > 0) {
            ::kill(device, SIGTERM);
            ::waitpid(device, nullptr, 0);
        }
        if (!dir.empty()) {
            fs::remove_all(dir);
        }
    }

    uint64_t bytes() const { return g_mib << 20; }

    void make_image() {
        char tmpl[] = "/tmp/flash-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        image = dir + "/image.bin";
        std::ofstream out(image, std::ios::binary);
        std::vector<uint8_t> block(1 << 20);
        uint32_t s = 12345;
        for (uint64_t m = 0; m < g_mib; ++m) {
            for (auto& b : block) {
                s = s * 1103515245u + 12345u;
                b = static_cast<uint8_t>(s >> 16);
            }
            out.write(reinterpret_cast<const char*>(block.data()), block.size());
        }
    }

    // The unavoidable work: receive each packet, hash it with the project's SHA-256, write it.
    double reference_seconds() {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds);
        int size = 256 * 1024;
        setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        std::string out_path = dir + "/reference.out";
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Clock::time_point start{}, end{};
        std::thread receiver([&] {
            std::vector<uint8_t> buf(kChunk + 1);
            uint8_t digest[32];
            uint64_t got = 0;
            while (got < bytes()) {
                ssize_t n = ::recv(fds[1], buf.data(), buf.size(), 0);
                if (n <= 1) {
                    break;
                }
                sha256_digest(buf.data() + 1, static_cast<uint32_t>(n - 1), digest);
                benchmark::DoNotOptimize(digest);
                if (::pwrite(out, buf.data() + 1, n - 1, static_cast<off_t>(got)) != n - 1) {
                    break;
                }
                got += n - 1;
            }
            end = Clock::now();
        });
        Link sender(fds[0]);
        Operation op;
        op.file = image;
        op.file_bytes = bytes();
        op.sectors = bytes() / 512;
        ChunkSource source;
        std::vector<uint8_t> chunk;
        std::string error;
        start = Clock::now();
        for (uint64_t off = 0; off < bytes(); off += kChunk) {
            source.read(op, off, kChunk, chunk, &error);
            sender.send_data(chunk.data(), chunk.size(), &error);
        }
        receiver.join();
        ::close(out);
        ::close(fds[1]);
        fs::remove(out_path);
        return std::chrono::duration<double>(end - start).count();
    }

    bool start_device() {
        const std::string device_path = FLASH_DEVICE;
        if (device_path.empty()) {
            error = "flash_programmer is not built";
            return false;
        }
        const std::string auth = FLASH_AUTHORITY;
        authority =
            load_authority(auth + "/attest.key",
                           {auth + "/attest.der", auth + "/ca.der", auth + "/root.der"}, &error);
        if (!authority) {
            return false;
        }
        fs::create_directories(dir + "/emmc");
        std::ofstream(dir + "/emmc/card.conf")
            << "block_size=512\nsectors.0=" << (bytes() / 512 + 8192)
            << "\nsectors.1=1024\nsectors.2=1024\nsectors.3=256\n";
        link_path = dir + "/link.sock";
        std::string fuses = auth + "/fuses/auth_on.txt";
        device =
            start_device_process(device_path, dir + "/emmc", fuses, link_path, dir + "/device.log");
        if (!link.connect(link_path, 5000, &error)) {
            return false;
        }
        auto plan = [&](std::vector<Operation> ops) {
            SessionOptions o;
            ops.insert(ops.begin(), configure_op(o));
            return plan_session(std::move(ops), o, *authority, &error);
        };
        auto program = [&](bool verify) {
            PlanOptions po;
            po.read_back_verify = verify;
            return *testing::program_from_plan(image, 0, po, &error);
        };
        auto t0 = Clock::now();
        flash_plan = plan({program(false)});
        plan_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        verify_plan = plan({program(true)});
        read_plan = plan({read_op(0, "0", bytes() / 512, 512, "")});
        digest_plan = plan({digest_op(0, "0", bytes() / 512, 512, std::nullopt)});
        return flash_plan && verify_plan && read_plan && digest_plan;
    }

    double device_rss_mib() const {
        std::ifstream in("/proc/" + std::to_string(device) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
            }
        }
        return 0;
    }
};

Env& env() {
    static Env* e = [] {
        auto* x = new Env;
        x->make_image();
        x->ref_mibps = static_cast<double>(x->bytes()) / x->reference_seconds() / 1048576.0;
        if (!x->start_device() && x->error.empty()) {
            x->error = "the device did not start";
        }
        return x;
    }();
    return *e;
}

void BM_Reference(benchmark::State& state) {
    Env& e = env();
    for (auto _ : state) {
        state.SetIterationTime(e.reference_seconds());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.bytes()));
}

void run_device(benchmark::State& state, const std::optional<SessionPlan>& plan) {
    Env& e = env();
    if (!plan) {
        state.SkipWithError(e.error.c_str());
        return;
    }
    RunOptions ro;
    ro.timeout_ms = 60000;
    double seconds = 0;
    for (auto _ : state) {
        SessionResult r = run_session(e.link, *plan, ro, {});
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        state.SetIterationTime(r.total_seconds);
        seconds += r.total_seconds;
    }
    double mibps = static_cast<double>(state.iterations() * e.bytes()) / seconds / 1048576.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.bytes()));
    state.counters["ref_MiBps"] = e.ref_mibps;
    state.counters["ratio"] = mibps / e.ref_mibps;
    state.counters["plan_s"] = e.plan_seconds;
    state.counters["device_rss_MiB"] = e.device_rss_mib();
}

void BM_Flash(benchmark::State& state) {
    run_device(state, env().flash_plan);
}
void BM_FlashReadBackVerify(benchmark::State& state) {
    run_device(state, env().verify_plan);
}
void BM_Read(benchmark::State& state) {
    run_device(state, env().read_plan);
}
void BM_Digest(benchmark::State& state) {
    run_device(state, env().digest_plan);
}

BENCHMARK(BM_Reference)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flash)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlashReadBackVerify)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Digest)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // ctest's brief run asks for a tiny minimum time: a small image keeps it brief too.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 &&
            std::strtod(argv[i] + 21, nullptr) < 0.01) {
            g_mib = 8;
        }
    }
    if (const char* m = std::getenv("FLASH_BENCH_MIB")) {
        g_mib = std::max<uint64_t>(1, std::strtoull(m, nullptr, 10));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &env();
    return 0;
}
