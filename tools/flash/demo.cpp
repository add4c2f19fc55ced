#include "tools/flash/demo.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/flash/device_process.h"
#include "tools/flash/gpt.h"
#include "tools/flash/plan_file.h"
#include "tools/flash/session_tool.h"

namespace flash {

namespace {

namespace fs = std::filesystem;

// Waits for the device process to end by itself; stops it after `ms`.
int stop_device(pid_t pid, int ms) {
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    return -1;
}

std::optional<uint64_t> disk_sectors_from_logs(const std::vector<std::string>& logs) {
    for (const auto& l : logs) {
        unsigned long long n = 0;
        if (std::sscanf(l.c_str(), "num_partition_sectors=%llu", &n) == 1) {
            return n;
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int run_demo(const DemoOptions& o) {
    std::error_code ec;
    fs::create_directories(o.workdir, ec);
    const std::string emmc = o.workdir + "/emmc";
    const std::string disk_dir = o.workdir + "/disk";
    const std::string link = o.workdir + "/link.sock";
    const std::string readback = o.workdir + "/readback";
    fs::remove_all(emmc, ec);
    fs::remove_all(readback, ec);
    fs::remove(link, ec);
    fs::create_directories(readback, ec);

    std::string error;
    auto authority = load_authority(o.key, o.certs, &error);
    if (!authority) {
        std::fflush(stdout);
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    GptDiskSpec layout_def = sample_disk_spec();
    auto disk = build_gpt_disk(layout_def, disk_dir, &error);
    if (!disk) {
        std::fflush(stdout);
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    std::printf("sample disk in %s: protective MBR, primary GPT, %zu partitions, backup GPT\n",
                disk_dir.c_str(), disk->partitions.size());

    pid_t device = start_device_process(o.device, emmc, o.fuses, link, o.workdir + "/device.log");
    if (device < 0) {
        std::perror("demo: fork");
        return 1;
    }
    ToolContext ctx;
    ctx.link_path = link;
    ctx.authority = &*authority;
    ctx.connect_wait_ms = 5000;  // the device was just started

    // One signed session does the whole job, ending in a reset.
    auto plan = load_plan(disk_dir + "/" + disk->plan_file, &error);
    PlanOptions po;
    po.base_dir = disk_dir;
    auto flash_ops = plan ? operations_from_plan(*plan, po, &error) : std::nullopt;
    if (!flash_ops) {
        std::fflush(stdout);
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        stop_device(device, 0);
        return 1;
    }
    std::vector<Operation> ops{configure_op(ctx.session), storage_info_op(0)};
    std::vector<size_t> verify_ops;
    for (auto& op : *flash_ops) {
        ops.push_back(std::move(op));
    }
    // Every partition by digest after the patches (the GPT regions are checked below).
    for (const GptPartition& p : disk->partitions) {
        Operation d = digest_op(0, std::to_string(p.first_lba), (p.image_bytes + 511) / 512, 512,
                                std::nullopt);
        d.label = "verify " + p.name;
        d.file = disk_dir + "/" + p.file;
        d.file_bytes = p.image_bytes;
        verify_ops.push_back(ops.size());
        ops.push_back(std::move(d));
    }
    ops.push_back(read_op(0, "0", disk->primary_sectors, 512, readback + "/gpt_main0.bin"));
    ops.push_back(read_op(0, "NUM_DISK_SECTORS-" + std::to_string(disk->backup_sectors) + ".",
                          disk->backup_sectors, 512, readback + "/gpt_backup0.bin"));
    ops.push_back(bootable_op(o.bootable));
    ops.push_back(power_op("reset"));

    SessionResult result;
    bool ok = run_operations(ctx, std::move(ops), &result, &error);
    if (!ok) {
        std::fflush(stdout);
        std::fprintf(stderr, "demo: %s\n", error.c_str());
    }

    if (ok) {
        std::printf("\nwritten:\n");
        auto disk_sectors = disk_sectors_from_logs(result.logs);
        std::printf("  %-10s sectors %8d..%-8llu %10llu bytes\n", "GPT", 0,
                    static_cast<unsigned long long>(disk->primary_sectors - 1),
                    static_cast<unsigned long long>(disk->primary_sectors * 512));
        for (const auto& p : disk->partitions) {
            std::printf(
                "  %-10s sectors %8llu..%-8llu %10llu bytes\n", p.name.c_str(),
                static_cast<unsigned long long>(p.first_lba),
                static_cast<unsigned long long>(p.first_lba + (p.image_bytes + 511) / 512 - 1),
                static_cast<unsigned long long>(p.image_bytes));
        }
        if (disk_sectors) {
            std::printf("  %-10s sectors %8llu..%-8llu %10llu bytes\n", "backup GPT",
                        static_cast<unsigned long long>(*disk_sectors - disk->backup_sectors),
                        static_cast<unsigned long long>(*disk_sectors - 1),
                        static_cast<unsigned long long>(disk->backup_sectors * 512));
        }
        double rate = result.data_seconds > 0
                          ? static_cast<double>(result.data_bytes) / result.data_seconds / 1048576.0
                          : 0;
        std::printf("  %s in %.3f s: %.1f MiB/s (session %.3f s)\n",
                    human_bytes(result.data_bytes).c_str(), result.data_seconds, rate,
                    result.total_seconds);
        for (size_t i = 0; i < verify_ops.size(); ++i) {
            const OpResult& v = result.ops[verify_ops[i]];
            std::printf("  getsha256digest of %s: %s\n", disk->partitions[i].name.c_str(),
                        v.ok ? "matches the image" : v.error.c_str());
        }
        // The patched tables as a reader of the card would check them.
        if (disk_sectors) {
            auto primary = slurp(readback + "/gpt_main0.bin");
            auto backup = slurp(readback + "/gpt_backup0.bin");
            uint64_t n = *disk_sectors;
            uint64_t es = disk->backup_sectors - 1;
            std::string p_err = primary.size() == disk->primary_sectors * 512
                                    ? check_gpt_header(primary.data() + 512, primary.data() + 1024,
                                                       es * 512, 1, n - 1, 2)
                                    : "not read back";
            std::string b_err = backup.size() == disk->backup_sectors * 512
                                    ? check_gpt_header(backup.data() + es * 512, backup.data(),
                                                       es * 512, n - 1, 1, n - 1 - es)
                                    : "not read back";
            std::printf("  primary GPT on the card: %s\n", p_err.empty() ? "sound" : p_err.c_str());
            std::printf("  backup GPT at sector %llu: %s\n",
                        static_cast<unsigned long long>(n - 1 - es),
                        b_err.empty() ? "sound" : b_err.c_str());
            ok = p_err.empty() && b_err.empty();
        } else {
            std::printf("  the device reported no size; GPT not checked\n");
            ok = false;
        }
    }

    // After the reset the device must be ready for the next host at once.
    if (ok) {
        ToolContext again = ctx;
        again.quiet = true;
        SessionResult second;
        ok = run_operations(again, {configure_op(again.session), nop_op(), power_op("off")},
                            &second, &error);
        std::printf("after the reset: %s\n", ok ? "the device is ready; powered off"
                                                : ("the device did not answer: " + error).c_str());
    }
    int status = stop_device(device, 5000);
    if (ok && !(WIFEXITED(status))) {
        std::printf("the device did not end by itself after power off\n");
    }
    std::printf("%s\n", ok ? "demo: done" : "demo: FAILED");
    return ok ? 0 : 1;
}

}  // namespace flash
