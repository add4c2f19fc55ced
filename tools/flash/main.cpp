// vendor-flash: the PC side of the flash programmer's protocol.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/flash/demo.h"
#include "tools/flash/gpt.h"
#include "tools/flash/plan_file.h"
#include "tools/flash/session_tool.h"

using namespace flash;

namespace {

const char kUsage[] =
    "usage: vendor-flash COMMAND [options]\n"
    "commands:\n"
    "  flash --plan FILE...        write the plan's program elements, then its DISK patches\n"
    "        [--verify] [--read-back-verify] [--bootable N] [--reset | --poweroff]\n"
    "  read --start S --sectors N --out FILE [--partition P]\n"
    "  digest --start S --sectors N [--partition P] [--compare FILE] [--crc16]\n"
    "  erase [--start S --sectors N] [--partition P]\n"
    "  info [--partition P]         storage information\n"
    "  bootable --partition P       setbootablestoragedrive\n"
    "  power reset|off\n"
    "  gpt --out DIR [--disk-sectors N]   build the sample GPT disk and its plan\n"
    "  demo --workdir DIR [--device PATH] the whole demo session against the emulated device\n"
    "session options:\n"
    "  --link PATH                  the device's socket\n"
    "  --key PEM --cert DER...      signing key and its chain, attestation certificate first\n"
    "  --authority DIR              the same from DIR/attest.key, attest.der, ca.der, root.der\n"
    "  --sw-id HEX --hw-id HEX      override the attestation certificate's identities\n"
    "  --header 40|80               hash-segment header form (80)\n"
    "  --payload N                  MaxPayloadSizeToTargetInBytes (16384)\n"
    "  --table-bytes N              MaxDigestTableSizeInBytes (largest that fits)\n"
    "  --ack-every N                AckRawDataEveryNumPackets (0)\n"
    "  --start-payload N            payload size in force when the session starts (16384)\n"
    "  --skip-write --verbose-device --quiet --timeout MS\n";

struct Args {
    std::string command;
    std::map<std::string, std::vector<std::string>> opts;
    std::vector<std::string> positional;
    bool has(const std::string& k) const { return opts.count(k) != 0; }
    std::string get(const std::string& k, const std::string& def = "") const {
        auto it = opts.find(k);
        return it == opts.end() || it->second.empty() ? def : it->second.back();
    }
};

const char* kFlags[] = {"--verify",     "--read-back-verify", "--reset", "--poweroff",
                        "--skip-write", "--verbose-device",   "--quiet", "--crc16"};

bool is_flag(const std::string& s) {
    for (const char* f : kFlags) {
        if (s == f) {
            return true;
        }
    }
    return false;
}

bool number(const std::string& s, uint64_t* out, int base = 0) {
    if (s.empty()) {
        return false;
    }
    char* end = nullptr;
    *out = std::strtoull(s.c_str(), &end, base);
    return *end == '\0';
}

int fail(const std::string& msg) {
    std::fprintf(stderr, "vendor-flash: %s\n", msg.c_str());
    return 1;
}

std::string authority_dir_default() {
#ifdef FLASH_DEFAULT_AUTHORITY
    return FLASH_DEFAULT_AUTHORITY;
#else
    return "";
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    Args a;
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        if (s.rfind("--", 0) == 0) {
            if (is_flag(s)) {
                a.opts[s];
            } else if (i + 1 < argc) {
                a.opts[s].push_back(argv[++i]);
            } else {
                return fail("option " + s + " needs a value");
            }
        } else {
            a.positional.push_back(s);
        }
    }

    std::string dir = a.get("--authority", authority_dir_default());
    std::string key = a.get("--key", dir + "/attest.key");
    std::vector<std::string> certs = a.opts["--cert"];
    if (certs.empty()) {
        certs = {dir + "/attest.der", dir + "/ca.der", dir + "/root.der"};
    }

    if (a.command == "gpt") {
        GptDiskSpec layout_def = sample_disk_spec();
        uint64_t n = 0;
        if (a.has("--disk-sectors")) {
            if (!number(a.get("--disk-sectors"), &n)) {
                return fail("bad --disk-sectors");
            }
            layout_def.disk_sectors = n;
        }
        std::string error;
        auto disk = build_gpt_disk(layout_def, a.get("--out", "disk"), &error);
        if (!disk) {
            return fail(error);
        }
        std::printf("wrote %zu partition images, gpt_main0.bin, gpt_backup0.bin and %s\n",
                    disk->partitions.size(), disk->plan_file.c_str());
        return 0;
    }
    if (a.command == "demo") {
        DemoOptions d;
        d.workdir = a.get("--workdir", "build/demo");
#ifdef FLASH_DEFAULT_DEVICE
        d.device = a.get("--device", FLASH_DEFAULT_DEVICE);
#else
        d.device = a.get("--device");
#endif
        d.key = key;
        d.certs = certs;
        d.fuses = a.get("--fuses", dir + "/fuses/auth_on.txt");
        if (d.device.empty()) {
            return fail("no device executable: give --device");
        }
        return run_demo(d);
    }

    std::string error;
    auto authority = load_authority(key, certs, &error);
    if (!authority) {
        return fail(error);
    }
    uint64_t v = 0;
    if (a.has("--sw-id")) {
        if (!number(a.get("--sw-id"), &v, 16)) {
            return fail("bad --sw-id");
        }
        authority->sw_id = v;
    }
    if (a.has("--hw-id")) {
        if (!number(a.get("--hw-id"), &v, 16)) {
            return fail("bad --hw-id");
        }
        authority->hw_id = v;
    }
    if (a.get("--header", "80") == "40") {
        authority->form = HeaderForm::forty;
    }
    ToolContext ctx;
    ctx.authority = &*authority;
    ctx.link_path = a.get("--link", "build/demo/link.sock");
    ctx.quiet = a.has("--quiet");
    struct {
        const char* name;
        uint64_t* field;
    } sizes[] = {{"--payload", &ctx.session.payload},
                 {"--table-bytes", &ctx.session.table_bytes},
                 {"--ack-every", &ctx.session.ack_every},
                 {"--start-payload", &ctx.session.start_payload}};
    for (auto& s : sizes) {
        if (a.has(s.name) && !number(a.get(s.name), s.field)) {
            return fail(std::string("bad ") + s.name);
        }
    }
    if (a.has("--timeout")) {
        if (!number(a.get("--timeout"), &v)) {
            return fail("bad --timeout");
        }
        ctx.run.timeout_ms = static_cast<int>(v);
    }
    ctx.session.skip_write = a.has("--skip-write");
    ctx.session.verbose = a.has("--verbose-device");

    uint64_t partition = 0, sectors = 0;
    if (a.has("--partition") && !number(a.get("--partition"), &partition)) {
        return fail("bad --partition");
    }
    std::vector<Operation> ops{configure_op(ctx.session)};
    if (a.command == "flash") {
        if (!a.has("--plan")) {
            return fail("flash needs --plan");
        }
        PlanOptions po;
        po.verify = a.has("--verify");
        po.read_back_verify = a.has("--read-back-verify");
        for (const std::string& path : a.opts["--plan"]) {
            auto plan = load_plan(path, &error);
            if (!plan) {
                return fail(error);
            }
            auto slash = path.rfind('/');
            po.base_dir = slash == std::string::npos ? "." : path.substr(0, slash);
            auto more = operations_from_plan(*plan, po, &error);
            if (!more) {
                return fail(path + ": " + error);
            }
            for (auto& op : *more) {
                ops.push_back(std::move(op));
            }
        }
        if (a.has("--bootable")) {
            if (!number(a.get("--bootable"), &v)) {
                return fail("bad --bootable");
            }
            ops.push_back(bootable_op(v));
        }
        if (a.has("--reset")) {
            ops.push_back(power_op("reset"));
        } else if (a.has("--poweroff")) {
            ops.push_back(power_op("off"));
        }
    } else if (a.command == "read" || a.command == "digest") {
        if (!a.has("--start") || !number(a.get("--sectors"), &sectors)) {
            return fail(a.command + " needs --start and --sectors");
        }
        if (a.command == "read") {
            if (!a.has("--out")) {
                return fail("read needs --out");
            }
            ops.push_back(read_op(partition, a.get("--start"), sectors, 512, a.get("--out")));
        } else {
            Operation d = a.has("--crc16")
                              ? crc16_op(partition, a.get("--start"), sectors, 512)
                              : digest_op(partition, a.get("--start"), sectors, 512, std::nullopt);
            if (a.has("--compare")) {
                d.file = a.get("--compare");
                FILE* f = std::fopen(d.file.c_str(), "rb");
                if (!f) {
                    return fail("cannot open " + d.file);
                }
                std::fseek(f, 0, SEEK_END);
                d.file_bytes =
                    std::min<uint64_t>(static_cast<uint64_t>(std::ftell(f)), sectors * 512);
                std::fclose(f);
            }
            ops.push_back(std::move(d));
        }
    } else if (a.command == "erase") {
        ops.push_back(erase_op(partition, a.get("--start"), a.get("--sectors")));
    } else if (a.command == "info") {
        ops.push_back(storage_info_op(partition));
    } else if (a.command == "bootable") {
        ops.push_back(bootable_op(partition));
    } else if (a.command == "power") {
        if (a.positional.size() != 1 || (a.positional[0] != "reset" && a.positional[0] != "off")) {
            return fail("power reset|off");
        }
        ops.push_back(power_op(a.positional[0]));
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    SessionResult result;
    bool ok = run_operations(ctx, std::move(ops), &result, &error);
    for (size_t i = 1; i < result.ops.size(); ++i) {
        const OpResult& r = result.ops[i];
        if (r.device_crc16) {
            std::printf("crc16 %04x\n", *r.device_crc16);
        }
        if (r.device_digest) {
            std::printf("sha256 %s\n",
                        [&] {
                            std::string s;
                            char b[3];
                            for (uint8_t x : *r.device_digest) {
                                std::snprintf(b, sizeof b, "%02x", x);
                                s += b;
                            }
                            return s;
                        }()
                            .c_str());
        }
    }
    if (result.data_bytes > 0 && result.data_seconds > 0) {
        std::printf("wrote %s in %.3f s (%.1f MiB/s)\n", human_bytes(result.data_bytes).c_str(),
                    result.data_seconds,
                    static_cast<double>(result.data_bytes) / result.data_seconds / 1048576.0);
    }
    if (!ok) {
        return fail(error);
    }
    std::printf("done\n");
    return 0;
}
