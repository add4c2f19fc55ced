// Throughput of the emulated device over a real socket, against a reference loop that does only
// the work that cannot be avoided: receive the same packets from the same kind of socket, hash
// each with the project's SHA-256 and write it to a file. Counters: both rates, their ratio, and
// the process's resident size before and after the device ran.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "programmer/protocol/prog_state.h"
#include "programmer/protocol/testing/protocol_harness.h"
#include "programmer/security/sha256.h"
#include "programmer/sim/board.h"
#include "programmer/sim/emmc/emmc_card.h"
#include "programmer/sim/events.h"
#include "programmer/sim/usb_link/usb_link.h"

namespace {

using prog_test::bytes;

// 256 MiB unless PROG_BENCH_MIB says otherwise (ctest's brief run uses a small image).
const uint64_t kImageBytes = [] {
    const char* mib = getenv("PROG_BENCH_MIB");
    const uint64_t n = mib != nullptr ? strtoull(mib, nullptr, 10) : 0;
    return (n > 0 ? n : 256) << 20;
}();
constexpr size_t kChunk = 16384;
constexpr uint32_t kSlots = 256;

std::string temp_dir() {
    char tmpl[] = "/tmp/flash_bench_XXXXXX";
    return mkdtemp(tmpl);
}

long rss_kb() {
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f != nullptr) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bytes doc(const std::string& body) {
    return prog_test::to_bytes(prog_test::document(body));
}

// The whole exchange as the host sends it: a signed table, then packets, with chained tables
// wherever the device expects one.
std::vector<bytes> plan(const std::vector<bytes>& packets) {
    std::vector<std::vector<bytes>> groups;  // data packets of each table
    size_t at = 0;
    // The signed table covers up to kSlots - 1 packets, each chained table as many.
    while (at < packets.size()) {
        const size_t n = std::min<size_t>(kSlots - 1, packets.size() - at);
        groups.emplace_back(packets.begin() + at, packets.begin() + at + n);
        at += n;
    }
    std::vector<bytes> tables(groups.size());
    for (size_t g = groups.size(); g-- > 0;) {
        std::vector<bytes> digests;
        for (const bytes& p : groups[g]) {
            digests.push_back(prog_test::digest_of(p));
        }
        const bool last = g + 1 == groups.size();
        if (g == 0) {
            digests.push_back(last ? bytes(32, 0) : prog_test::digest_of(tables[1]));
            tables[0] = prog_test::signed_table(digests);
        } else {
            // A chained table fills every slot; the last one chains on.
            while (digests.size() < kSlots - 1) {
                digests.push_back(bytes(32, 0));
            }
            digests.push_back(last ? bytes(32, 0) : prog_test::digest_of(tables[g + 1]));
            tables[g] = prog_test::chained_table(digests);
        }
    }
    std::vector<bytes> out;
    for (size_t g = 0; g < groups.size(); ++g) {
        out.push_back(tables[g]);
        out.insert(out.end(), groups[g].begin(), groups[g].end());
    }
    return out;
}

int connect_to(const std::string& path) {
    for (int tries = 0; tries < 2000; ++tries) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            return fd;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

void send_packet(int fd, const bytes& p) {
    std::vector<uint8_t> msg(p.size() + 1);
    msg[0] = 'D';
    memcpy(msg.data() + 1, p.data(), p.size());
    if (send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(msg.size())) {
        abort();
    }
}

// Runs the device's command loop in a thread on its own board, card and link; the session ends
// with "power off".
class device {
  public:
    explicit device(const std::string& dir) : dir_(dir), path_(dir + "/link.sock") {
        sim::emmc_description d;
        d.sectors[0] = static_cast<uint32_t>((kImageBytes * 2) / 512);
        thread_ = std::thread([this, d] {
            sim::board board;
            auto card = sim::emmc_card::open_dir(dir_ + "/emmc", d);
            sim::usb_socket_link link(path_);
            sim::emmc_attach(card.get());
            sim::usb_link_attach(&link);
            ready_ = true;
            prog_state_init();
            prog_storage_init();
            prog_usb_start();
            try {
                prog_command_loop();
            } catch (const sim::poweroff_event&) {
            }
            sim::usb_link_attach(nullptr);
            sim::emmc_attach(nullptr);
        });
        while (!ready_) {
            std::this_thread::yield();
        }
    }
    ~device() { thread_.join(); }
    const std::string& path() const { return path_; }

  private:
    std::string dir_;
    std::string path_;
    std::atomic<bool> ready_{false};
    std::thread thread_;
};

// Sends the plan and collects the device's IN transfers until it powers off; returns the
// seconds from the first packet to the response that follows the last data packet.
struct session_result {
    double seconds;
    uint64_t raw_bytes;  // IN data that was neither a response nor a log
    bool final_ack;
};

session_result run_session(const std::string& path, const std::vector<bytes>& packets) {
    const int fd = connect_to(path);
    std::atomic<bool> done{false};
    session_result r{0, 0, false};
    std::chrono::steady_clock::time_point end;
    std::thread reader([&] {
        std::vector<uint8_t> buf(kChunk + 16);
        const std::string kRawFalse = "rawmode=\"false\"";
        while (!done) {
            const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0) {
                break;
            }
            if (buf[0] == 'S') {
                break;
            }
            const std::string text(reinterpret_cast<char*>(buf.data()) + 1,
                                   static_cast<size_t>(n - 1));
            if (text.rfind("<?xml", 0) != 0) {
                r.raw_bytes += static_cast<uint64_t>(n - 1);
            } else if (text.find(kRawFalse) != std::string::npos ||
                       text.find("Digest ") != std::string::npos) {
                end = std::chrono::steady_clock::now();
                r.final_ack = text.find("NAK") == std::string::npos;
            }
        }
    });
    const auto begin = std::chrono::steady_clock::now();
    for (const bytes& p : packets) {
        send_packet(fd, p);
    }
    reader.join();
    done = true;
    close(fd);
    r.seconds = std::chrono::duration<double>(end - begin).count();
    return r;
}

std::vector<bytes> image_chunks(uint64_t total) {
    std::vector<bytes> chunks;
    uint32_t x = 12345;
    for (uint64_t at = 0; at < total; at += kChunk) {
        bytes c(kChunk);
        for (size_t i = 0; i < kChunk; i += 4) {
            x = x * 1664525u + 1013904223u;
            memcpy(c.data() + i, &x, 4);
        }
        chunks.push_back(std::move(c));
    }
    return chunks;
}

const std::vector<bytes>& chunks() {
    static const std::vector<bytes> c = image_chunks(kImageBytes);
    return c;
}

// The reference: the same packets from the same kind of socket, hashed and written to a file.
double reference_write(const std::vector<bytes>& packets, const std::string& file) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) {
        abort();
    }
    const int out = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::thread sender([&] {
        for (const bytes& p : packets) {
            send_packet(sv[0], p);
        }
    });
    const auto begin = std::chrono::steady_clock::now();
    std::vector<uint8_t> buf(kChunk + 16);
    off_t offset = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const ssize_t n = recv(sv[1], buf.data(), buf.size(), 0);
        uint8_t digest[32];
        sha256_digest(buf.data() + 1, static_cast<uint32_t>(n - 1), digest);
        benchmark::DoNotOptimize(digest);
        if (pwrite(out, buf.data() + 1, static_cast<size_t>(n - 1), offset) != n - 1) {
            abort();
        }
        offset += n - 1;
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    sender.join();
    close(sv[0]);
    close(sv[1]);
    close(out);
    return s;
}

const uint64_t kSectors = kImageBytes / 512;

std::vector<bytes> program_packets(bool verify_all) {
    std::vector<bytes> p;
    p.push_back(doc("<configure MaxPayloadSizeToTargetInBytes=\"16384\" />"));
    p.push_back(doc(
        "<program SECTOR_SIZE_IN_BYTES=\"512\" start_sector=\"0\" "
        "physical_partition_number=\"0\" num_partition_sectors=\"" +
        std::to_string(kSectors) + "\"" + (verify_all ? " read_back_verify=\"1\"" : "") + " />"));
    p.insert(p.end(), chunks().begin(), chunks().end());
    p.push_back(doc("<power value=\"off\" />"));
    return plan(p);
}

void report(benchmark::State& state, double device_s, double reference_s, long rss_before,
            long rss_after) {
    state.counters["device_MiBps"] = (kImageBytes / 1048576.0) / device_s;
    state.counters["reference_MiBps"] = (kImageBytes / 1048576.0) / reference_s;
    state.counters["ratio"] = reference_s / device_s;
    state.counters["rss_before_kB"] = static_cast<double>(rss_before);
    state.counters["rss_after_kB"] = static_cast<double>(rss_after);
}

void flash(benchmark::State& state, bool verify_all) {
    const std::vector<bytes> packets = program_packets(verify_all);  // planned beforehand
    for (auto _ : state) {
        const std::string dir = temp_dir();
        const long rss_before = rss_kb();
        double device_s = 0;
        {
            device d(dir);
            const session_result r = run_session(d.path(), packets);
            if (!r.final_ack) {
                state.SkipWithError("the device did not acknowledge the image");
            }
            device_s = r.seconds;
        }
        const long rss_after = rss_kb();
        const double reference_s = reference_write(packets, dir + "/reference.img");
        report(state, device_s, reference_s, rss_before, rss_after);
        std::system(("rm -rf " + dir).c_str());
    }
}

void BM_FlashImage(benchmark::State& state) {
    flash(state, false);
}
void BM_FlashImageVerifyEveryChunk(benchmark::State& state) {
    flash(state, true);
}

// Read-back and digest of what the first part of a session flashed.
void read_back(benchmark::State& state, bool digest_only) {
    std::vector<bytes> p = {doc("<configure />")};
    p.push_back(
        doc("<program SECTOR_SIZE_IN_BYTES=\"512\" start_sector=\"0\" "
            "physical_partition_number=\"0\" num_partition_sectors=\"" +
            std::to_string(kSectors) + "\" />"));
    p.insert(p.end(), chunks().begin(), chunks().end());
    p.push_back(doc(std::string(digest_only ? "<getsha256digest" : "<read") +
                    " SECTOR_SIZE_IN_BYTES=\"512\" start_sector=\"0\" "
                    "physical_partition_number=\"0\" num_partition_sectors=\"" +
                    std::to_string(kSectors) + "\" />"));
    p.push_back(doc("<power value=\"off\" />"));
    const std::vector<bytes> packets = plan(p);
    for (auto _ : state) {
        const std::string dir = temp_dir();
        const long rss_before = rss_kb();
        double device_s = 0;
        {
            device d(dir);
            const int fd = connect_to(d.path());
            std::vector<uint8_t> buf(kChunk + 16);
            // Flash first, untimed: wait for the program's final response.
            std::thread sender([&] {
                for (const bytes& b : packets) {
                    send_packet(fd, b);
                }
            });
            int finals = 0;
            uint64_t raw = 0;
            std::chrono::steady_clock::time_point begin;
            std::chrono::steady_clock::time_point end;
            for (;;) {
                const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0 || buf[0] == 'S') {
                    break;
                }
                const std::string text(reinterpret_cast<char*>(buf.data()) + 1,
                                       static_cast<size_t>(n - 1));
                if (text.rfind("<?xml", 0) != 0) {
                    raw += static_cast<uint64_t>(n - 1);
                    continue;
                }
                if (text.find("rawmode=\"false\"") != std::string::npos && ++finals == 1) {
                    begin = std::chrono::steady_clock::now();  // the program's end
                } else if (text.find("rawmode=\"false\"") != std::string::npos ||
                           text.find("Digest ") != std::string::npos) {
                    end = std::chrono::steady_clock::now();
                }
            }
            sender.join();
            close(fd);
            if (!digest_only && raw != kImageBytes) {
                state.SkipWithError("read did not send the whole image");
            }
            device_s = std::chrono::duration<double>(end - begin).count();
        }
        const long rss_after = rss_kb();
        const double reference_s = reference_write(packets, dir + "/reference.img");
        report(state, device_s, reference_s, rss_before, rss_after);
        std::system(("rm -rf " + dir).c_str());
    }
}

void BM_ReadImage(benchmark::State& state) {
    read_back(state, false);
}
void BM_Sha256DigestImage(benchmark::State& state) {
    read_back(state, true);
}

BENCHMARK(BM_FlashImage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FlashImageVerifyEveryChunk)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadImage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sha256DigestImage)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
