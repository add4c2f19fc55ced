// vendor-flash: the PC side of the flash programmer's protocol.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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
#include "tools/flash/storage_info.h"

using namespace flash;

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void on_interrupt(int) {
    g_interrupted = 1;
}

struct Option {
    const char* name;
    const char* value;  // what it takes, for the usage; nullptr for a flag
    const char* help;
};

const Option kSessionOptions[] = {
    {"--link", "PATH", "the device's socket (build/demo/link.sock)"},
    {"--authority", "DIR",
     "signing key and chain from DIR/attest.key, attest.der, ca.der, root.der"},
    {"--key", "PEM", "signing key (with --cert)"},
    {"--cert", "DER", "certificate of the chain, attestation first (repeat)"},
    {"--sw-id", "HEX", "override the attestation certificate's software identity"},
    {"--hw-id", "HEX", "override the attestation certificate's hardware identity"},
    {"--header", "40|80", "hash-segment header form (80)"},
    {"--payload", "N", "MaxPayloadSizeToTargetInBytes (16384)"},
    {"--table-bytes", "N", "MaxDigestTableSizeInBytes (largest that fits)"},
    {"--ack-every", "N", "AckRawDataEveryNumPackets (0)"},
    {"--start-payload", "N", "payload size in force when the session starts (16384)"},
    {"--skip-write", nullptr, "the device takes the data but writes nothing"},
    {"--timeout", "MS", "longest silence of the device (30000)"},
    {"--verbose", nullptr, "show every log of the device"},
    {"--verbose-device", nullptr, "ask the device for its verbose logs"},
    {"--log", "FILE", "write every log of the device to FILE"},
    {"--quiet", nullptr, "no progress and no plan summary"},
};

struct Command {
    const char* name;
    const char* synopsis;  // after "vendor-flash "
    const char* help;
    std::vector<Option> options;
    bool session;
};

const Command kCommands[] = {
    {"flash",
     "flash PLAN... [--search-path DIR]... [--verify] [--read-back-verify] [--bootable N] "
     "[--reset | --poweroff]",
     "write the plans' program elements, then their DISK patches",
     {{"--search-path", "DIR", "look for images here too, after the plan's folder (repeat)"},
      {"--verify", nullptr, "hash every written range back and compare with its image"},
      {"--read-back-verify", nullptr, "the device reads back every chunk it writes"},
      {"--bootable", "N", "then make physical partition N the boot partition"},
      {"--reset", nullptr, "then reset the device"},
      {"--poweroff", nullptr, "then power the device off"}},
     true},
    {"read",
     "read --start S --count N --out FILE [--partition P]",
     "read N sectors from sector S (a number or an expression of NUM_DISK_SECTORS) into FILE",
     {{"--start", "S", nullptr},
      {"--count", "N", nullptr},
      {"--out", "FILE", nullptr},
      {"--partition", "P", "physical partition (0)"}},
     true},
    {"digest",
     "digest --start S --count N [--partition P] [--compare FILE] [--crc16]",
     "the device's SHA-256 (or CRC-16) of N sectors from S",
     {{"--start", "S", nullptr},
      {"--count", "N", nullptr},
      {"--partition", "P", "physical partition (0)"},
      {"--compare", "FILE", "the range must hold FILE, zero padded to whole sectors"},
      {"--crc16", nullptr, "getcrc16digest instead of getsha256digest"}},
     true},
    {"erase",
     "erase [--start S --count N] [--partition P]",
     "erase N sectors from S; without them the whole physical partition",
     {{"--start", "S", nullptr}, {"--count", "N", nullptr}, {"--partition", "P", nullptr}},
     true},
    {"info",
     "info [--partition P]",
     "the device's storage information",
     {{"--partition", "P", nullptr}},
     true},
    {"bootable", "bootable N", "make physical partition N the boot partition", {}, true},
    {"power", "power reset|off", "reset or power off the device", {}, true},
    {"gpt",
     "gpt [--out DIR] [--disk-sectors N]",
     "build the sample GPT disk and its plan in DIR (disk)",
     {{"--out", "DIR", nullptr}, {"--disk-sectors", "N", nullptr}},
     false},
    {"demo",
     "demo --workdir DIR [--device PATH] [--fuses FILE]",
     "the whole demo session against a fresh emulated device",
     {{"--workdir", "DIR", nullptr},
      {"--device", "PATH", "the flash_programmer executable"},
      {"--fuses", "FILE", "the device's fuses (the authority's auth_on.txt)"},
      {"--authority", "DIR", nullptr},
      {"--key", "PEM", nullptr},
      {"--cert", "DER", nullptr}},
     false},
};

void print_options(std::FILE* f, const std::vector<Option>& options) {
    for (const Option& o : options) {
        if (!o.help) {
            continue;
        }
        std::string left = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        std::fprintf(f, "  %-22s %s\n", left.c_str(), o.help);
    }
}

void usage(std::FILE* f) {
    std::fprintf(f, "usage: vendor-flash COMMAND [options]\n");
    for (const Command& c : kCommands) {
        std::fprintf(f, "  vendor-flash %s\n", c.synopsis);
    }
    std::fprintf(f, "  vendor-flash --help | COMMAND --help | --version\n");
    std::fprintf(f, "session options (all but gpt and demo):\n");
    print_options(f, std::vector<Option>(std::begin(kSessionOptions), std::end(kSessionOptions)));
    std::fprintf(f,
                 "exit codes: 0 done, 1 demo check failed, 2 usage, 3 plan or file, 4 link,\n"
                 "  5 device NAK, 6 verification mismatch, 130 interrupted\n");
}

void command_usage(std::FILE* f, const Command& c) {
    std::fprintf(f, "usage: vendor-flash %s\n  %s\n", c.synopsis, c.help);
    print_options(f, c.options);
    if (c.session) {
        std::fprintf(f, "session options:\n");
        print_options(f,
                      std::vector<Option>(std::begin(kSessionOptions), std::end(kSessionOptions)));
    }
}

int usage_error(const std::string& msg, const Command* c = nullptr) {
    std::fprintf(stderr, "vendor-flash: %s\n", msg.c_str());
    std::fprintf(stderr, "see 'vendor-flash %s--help'\n",
                 c ? (std::string(c->name) + " ").c_str() : "");
    return kExitUsage;
}

int fail(int code, const std::string& msg) {
    std::fflush(stdout);
    std::fprintf(stderr, "vendor-flash: %s\n", msg.c_str());
    return code;
}

struct Args {
    std::map<std::string, std::vector<std::string>> opts;
    std::vector<std::string> positional;
    bool has(const std::string& k) const { return opts.count(k) != 0; }
    std::string get(const std::string& k, const std::string& def = "") const {
        auto it = opts.find(k);
        return it == opts.end() || it->second.empty() ? def : it->second.back();
    }
    const std::vector<std::string>& all(const std::string& k) { return opts[k]; }
};

const Option* find_option(const Command& c, const std::string& name) {
    for (const Option& o : c.options) {
        if (name == o.name) {
            return &o;
        }
    }
    if (c.session) {
        for (const Option& o : kSessionOptions) {
            if (name == o.name) {
                return &o;
            }
        }
    }
    return nullptr;
}

bool number(const std::string& s, uint64_t* out, int base = 0) {
    if (s.empty() || s[0] == '-') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    *out = std::strtoull(s.c_str(), &end, base);
    return *end == '\0' && errno == 0;
}

std::string authority_dir_default() {
#ifdef FLASH_DEFAULT_AUTHORITY
    return FLASH_DEFAULT_AUTHORITY;
#else
    return "";
#endif
}

// What a failed or interrupted flash leaves on the device, image by image.
void report_what_was_written(const SessionResult& result, const std::vector<Operation>& ops) {
    for (size_t i = 0; i < ops.size() && i < result.ops.size(); ++i) {
        const Operation& op = ops[i];
        const OpResult& r = result.ops[i];
        if (op.kind == Operation::Kind::program) {
            uint64_t total = op.sectors * op.sector_size;
            // The command's own ACK opens the transfer; the final response closes it.
            const std::string* raw = r.response ? r.response->find("rawmode") : nullptr;
            const bool finished = raw && *raw == "false";
            if (finished && r.ok) {
                std::printf("  written: %s\n", op.label.c_str());
            } else if (finished || (r.response && !r.ok)) {
                std::printf("  failed: %s (the device answered NAK)\n", op.label.c_str());
            } else if (r.bytes_sent > 0) {
                std::printf("  partly written: %s (%s of %s sent)\n", op.label.c_str(),
                            human_bytes(r.bytes_sent).c_str(), human_bytes(total).c_str());
            } else {
                std::printf("  not written: %s\n", op.label.c_str());
            }
        } else if (op.kind == Operation::Kind::patch) {
            std::printf("  %s: %s\n", r.response && r.ok ? "applied" : "not applied",
                        op.label.c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        usage(stderr);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        usage(stdout);
        return kExitDone;
    }
    if (first == "--version") {
        std::printf("vendor-flash %s\n", FLASH_TOOL_VERSION);
        return kExitDone;
    }
    const Command* cmd = nullptr;
    for (const Command& c : kCommands) {
        if (first == c.name) {
            cmd = &c;
        }
    }
    if (!cmd) {
        return usage_error("unknown command '" + first + "'");
    }
    Args a;
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        if (s == "--help" || s == "-h") {
            command_usage(stdout, *cmd);
            return kExitDone;
        }
        if (s.size() > 1 && s[0] == '-') {
            const Option* o = find_option(*cmd, s);
            if (!o) {
                return usage_error("unknown option " + s + " for " + cmd->name, cmd);
            }
            if (!o->value) {
                a.opts[s];
            } else if (i + 1 < argc) {
                a.opts[s].push_back(argv[++i]);
            } else {
                return usage_error("option " + s + " needs a value (" + o->value + ")", cmd);
            }
        } else {
            a.positional.push_back(s);
        }
    }
    const std::string name = cmd->name;
    // Positional arguments.
    if (name == "flash") {
        if (a.positional.empty()) {
            return usage_error("flash needs a PLAN file", cmd);
        }
    } else if (name == "bootable") {
        if (a.positional.size() != 1) {
            return usage_error("bootable needs one physical partition number N", cmd);
        }
    } else if (name == "power") {
        if (a.positional.size() != 1 || (a.positional[0] != "reset" && a.positional[0] != "off")) {
            return usage_error(std::string("power takes reset or off") +
                                   (a.positional.empty() ? "" : ", not '" + a.positional[0] + "'"),
                               cmd);
        }
    } else if (!a.positional.empty()) {
        return usage_error("unexpected argument '" + a.positional[0] + "'", cmd);
    }

    std::string dir = a.get("--authority", authority_dir_default());
    std::string key = a.get("--key", dir + "/attest.key");
    std::vector<std::string> certs = a.all("--cert");
    if (certs.empty()) {
        certs = {dir + "/attest.der", dir + "/ca.der", dir + "/root.der"};
    }
    uint64_t v = 0;

    if (name == "gpt") {
        GptDiskSpec layout_def = sample_disk_spec();
        if (a.has("--disk-sectors")) {
            if (!number(a.get("--disk-sectors"), &v)) {
                return usage_error("--disk-sectors takes a number", cmd);
            }
            layout_def.disk_sectors = v;
        }
        std::string error;
        auto disk = build_gpt_disk(layout_def, a.get("--out", "disk"), &error);
        if (!disk) {
            return fail(kExitFile, error);
        }
        std::printf("wrote %zu partition images, gpt_main0.bin, gpt_backup0.bin and %s\n",
                    disk->partitions.size(), disk->plan_file.c_str());
        return kExitDone;
    }
    if (name == "demo") {
        if (!a.has("--workdir")) {
            return usage_error("demo needs --workdir DIR", cmd);
        }
        DemoOptions d;
        d.workdir = a.get("--workdir");
#ifdef FLASH_DEFAULT_DEVICE
        d.device = a.get("--device", FLASH_DEFAULT_DEVICE);
#else
        d.device = a.get("--device");
#endif
        d.key = key;
        d.certs = certs;
        d.fuses = a.get("--fuses", dir + "/fuses/auth_on.txt");
        if (d.device.empty()) {
            return usage_error("no device executable: give --device", cmd);
        }
        return run_demo(d) == 0 ? kExitDone : kExitFailed;
    }

    // The session's settings, all checked before anything is read or sent.
    ToolContext ctx;
    ctx.link_path = a.get("--link", "build/demo/link.sock");
#ifdef FLASH_DEFAULT_DEVICE
    if (std::strlen(FLASH_DEFAULT_DEVICE) > 0) {
        ctx.device_program = FLASH_DEFAULT_DEVICE;
    }
#endif
    ctx.quiet = a.has("--quiet");
    ctx.verbose = a.has("--verbose");
    struct {
        const char* name;
        uint64_t* field;
    } sizes[] = {{"--payload", &ctx.session.payload},
                 {"--table-bytes", &ctx.session.table_bytes},
                 {"--ack-every", &ctx.session.ack_every},
                 {"--start-payload", &ctx.session.start_payload}};
    for (auto& s : sizes) {
        if (a.has(s.name) && !number(a.get(s.name), s.field)) {
            return usage_error(std::string(s.name) + " takes a number", cmd);
        }
    }
    if (ctx.session.payload == 0 || ctx.session.payload > kMaxPayload ||
        ctx.session.start_payload == 0 || ctx.session.start_payload > kMaxPayload) {
        return usage_error("payload sizes are 1 to " + std::to_string(kMaxPayload), cmd);
    }
    const uint64_t table = ctx.session.table_bytes;
    if (table != 0 &&
        (table < 64 || table > kMaxChainedTableBytes || table > ctx.session.payload)) {
        return usage_error("--table-bytes is 64 to " + std::to_string(kMaxChainedTableBytes) +
                               " and at most the payload size",
                           cmd);
    }
    if (a.has("--timeout")) {
        if (!number(a.get("--timeout"), &v) || v == 0 || v > 3600000) {
            return usage_error("--timeout takes milliseconds, 1 to 3600000", cmd);
        }
        ctx.run.timeout_ms = static_cast<int>(v);
    }
    std::string header = a.get("--header", "80");
    if (header != "80" && header != "40") {
        return usage_error("--header is 40 or 80", cmd);
    }
    ctx.session.skip_write = a.has("--skip-write");
    ctx.session.verbose = a.has("--verbose-device");
    uint64_t partition = 0, count = 0;
    if (a.has("--partition") && !number(a.get("--partition"), &partition)) {
        return usage_error("--partition takes a number", cmd);
    }
    const std::string start = a.get("--start");
    if (a.has("--count") && !number(a.get("--count"), &count)) {
        return usage_error("--count takes a number of sectors", cmd);
    }
    if (name == "read" || name == "digest") {
        if (!a.has("--start") || !a.has("--count")) {
            return usage_error(name + " needs --start S and --count N", cmd);
        }
        if (name == "read" && !a.has("--out")) {
            return usage_error("read needs --out FILE", cmd);
        }
    }
    if (name == "erase" && a.has("--start") != a.has("--count")) {
        // The device erases the whole partition when the count is absent.
        return usage_error(
            a.has("--start") ? "erase --start needs --count N" : "erase --count needs --start S",
            cmd);
    }
    if (name == "flash" && a.has("--bootable") && !number(a.get("--bootable"), &v)) {
        return usage_error("--bootable takes a physical partition number", cmd);
    }
    if (name == "flash" && a.has("--reset") && a.has("--poweroff")) {
        return usage_error("--reset and --poweroff exclude each other", cmd);
    }
    if (name == "bootable" && !number(a.positional[0], &partition)) {
        return usage_error(
            "bootable takes a physical partition number, not '" + a.positional[0] + "'", cmd);
    }

    std::string error;
    auto authority = load_authority(key, certs, &error);
    if (!authority) {
        return fail(kExitFile, error);
    }
    if (a.has("--sw-id")) {
        if (!number(a.get("--sw-id"), &v, 16)) {
            return usage_error("--sw-id takes a hexadecimal number", cmd);
        }
        authority->sw_id = v;
    }
    if (a.has("--hw-id")) {
        if (!number(a.get("--hw-id"), &v, 16)) {
            return usage_error("--hw-id takes a hexadecimal number", cmd);
        }
        authority->hw_id = v;
    }
    if (header == "40") {
        authority->form = HeaderForm::forty;
    }
    ctx.authority = &*authority;

    std::vector<Operation> ops{configure_op(ctx.session)};
    if (name == "flash") {
        PlanOptions po;
        po.verify = a.has("--verify");
        po.read_back_verify = a.has("--read-back-verify");
        po.search_path = a.all("--search-path");
        bool plan_errors = false;
        for (const std::string& path : a.positional) {
            auto plan = load_plan(path, &error);
            if (!plan) {
                return fail(kExitFile, error);
            }
            auto slash = path.rfind('/');
            po.base_dir = slash == std::string::npos ? "." : path.substr(0, slash);
            std::vector<PlanFinding> findings;
            auto more = operations_from_plan(*plan, po, &error, &findings);
            for (const PlanFinding& f : findings) {
                std::fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), f.line,
                             f.error ? "error" : "warning", f.text.c_str());
            }
            if (!more) {
                plan_errors = true;
                continue;
            }
            for (auto& op : *more) {
                ops.push_back(std::move(op));
            }
        }
        if (plan_errors) {
            return fail(kExitFile, "the plan has errors; nothing was sent");
        }
        if (a.has("--bootable")) {
            number(a.get("--bootable"), &v);
            ops.push_back(bootable_op(v));
        }
        if (a.has("--reset")) {
            ops.push_back(power_op("reset"));
        } else if (a.has("--poweroff")) {
            ops.push_back(power_op("off"));
        }
    } else if (name == "read") {
        ops.push_back(read_op(partition, start, count, 512, a.get("--out")));
    } else if (name == "digest") {
        Operation d = a.has("--crc16") ? crc16_op(partition, start, count, 512)
                                       : digest_op(partition, start, count, 512, std::nullopt);
        if (a.has("--compare")) {
            d.file = a.get("--compare");
            FILE* f = std::fopen(d.file.c_str(), "rb");
            if (!f) {
                return fail(kExitFile, "cannot open " + d.file);
            }
            std::fseek(f, 0, SEEK_END);
            long size = std::ftell(f);
            std::fclose(f);
            d.file_bytes =
                std::min<uint64_t>(size > 0 ? static_cast<uint64_t>(size) : 0, count * 512);
        }
        ops.push_back(std::move(d));
    } else if (name == "erase") {
        ops.push_back(erase_op(partition, start, a.get("--count")));
    } else if (name == "info") {
        ops.push_back(storage_info_op(partition));
    } else if (name == "bootable") {
        ops.push_back(bootable_op(partition));
    } else if (name == "power") {
        ops.push_back(power_op(a.positional[0]));
    }

    std::FILE* log_file = nullptr;
    if (a.has("--log")) {
        log_file = std::fopen(a.get("--log").c_str(), "w");
        if (!log_file) {
            return fail(kExitFile, "cannot write " + a.get("--log"));
        }
        ctx.log_file = log_file;
    }
    // Ctrl-C stops the session where it is; a second one ends the tool at once.
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sa.sa_flags = SA_RESETHAND;  // and no SA_RESTART: a waiting call returns at once
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    ctx.run.interrupted = &g_interrupted;

    std::vector<Operation> planned = ops;  // kept to say what was written
    SessionResult result;
    bool ok = run_operations(ctx, std::move(ops), &result, &error);
    if (log_file) {
        std::fclose(log_file);
    }
    for (size_t i = 1; i < result.ops.size(); ++i) {
        const OpResult& r = result.ops[i];
        const Operation& op = planned[i];
        if (!r.ok) {
            continue;
        }
        if (r.device_crc16) {
            std::printf("crc16 %04x\n", *r.device_crc16);
        }
        if (r.device_digest && op.kind == Operation::Kind::digest) {
            std::printf("sha256 %s\n", hex(*r.device_digest, false).c_str());
        }
        if (op.kind == Operation::Kind::read) {
            std::printf("read %s to %s (sha256 %s)\n",
                        human_bytes(op.sectors * op.sector_size).c_str(), op.out_file.c_str(),
                        r.device_digest ? hex(*r.device_digest, false).c_str() : "-");
        }
        if (op.kind == Operation::Kind::storage_info) {
            std::printf("storage of physical partition %llu:\n",
                        static_cast<unsigned long long>(partition));
            bool shown = false;
            for (const std::string& l : r.logs) {
                if (auto fields = parse_storage_info(l)) {
                    std::fputs(storage_info_text(*fields).c_str(), stdout);
                    shown = true;
                }
            }
            if (!shown) {
                for (const std::string& l : r.logs) {
                    std::printf("  %s\n", printable(decode_quotes(l)).c_str());
                }
            }
        }
        if (op.kind == Operation::Kind::erase) {
            unsigned long long s = 0, n = 0;
            bool range = false;
            for (const std::string& l : r.logs) {
                range = range || std::sscanf(l.c_str(), "start %llu, num %llu", &s, &n) == 2;
            }
            if (range && n > 0) {
                std::printf("erased sectors %llu to %llu of physical partition %llu\n", s,
                            s + n - 1, static_cast<unsigned long long>(partition));
            } else {
                std::printf("erased the whole of physical partition %llu\n",
                            static_cast<unsigned long long>(partition));
            }
        }
    }
    if (result.data_bytes > 0 && result.data_seconds > 0) {
        std::printf("%s %s in %.3f s (%.1f MiB/s)\n", ok ? "wrote" : "sent",
                    human_bytes(result.data_bytes).c_str(), result.data_seconds,
                    static_cast<double>(result.data_bytes) / result.data_seconds / 1048576.0);
    }
    if (!ok) {
        if (name == "flash" && !result.ops.empty()) {
            std::printf("%s:\n", result.failure == Failure::interrupted
                                     ? "interrupted; on the device"
                                     : "the session failed; on the device");
            report_what_was_written(result, planned);
        }
        // An operation's error was told as it happened; the last line says what kind it was.
        bool told = std::any_of(result.ops.begin(), result.ops.end(),
                                [&](const OpResult& r) { return r.error == error; });
        static const char* const kKinds[] = {"",
                                             "a file could not be read or written",
                                             "the link to the device failed",
                                             "the device answered NAK",
                                             "the device holds other data than the image",
                                             "interrupted"};
        const int code = result.failure == Failure::none ? kExitFailed : exit_code(result.failure);
        return fail(code, told ? std::string("failed: ") + kKinds[static_cast<int>(result.failure)]
                               : error);
    }
    std::printf("done\n");
    return kExitDone;
}
