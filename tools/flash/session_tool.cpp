#include "tools/flash/session_tool.h"

#include <unistd.h>

#include <chrono>
#include <memory>

namespace flash {

std::string human_bytes(uint64_t bytes) {
    char buf[64];
    if (bytes >= 1024 * 1024) {
        std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    } else if (bytes >= 1024) {
        std::snprintf(buf, sizeof buf, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    } else {
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return buf;
}

namespace {
// Device text goes to a terminal: control characters are shown, never acted on.
std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
}  // namespace

Reporter console_reporter(const ToolContext& ctx) {
    Reporter r;
    std::FILE* out = ctx.out;
    bool quiet = ctx.quiet;
    // The progress line is redrawn in place on a terminal, and printed rarely otherwise.
    auto state = std::make_shared<std::pair<int, std::chrono::steady_clock::time_point>>(
        -1, std::chrono::steady_clock::now());
    bool tty = isatty(fileno(stderr));
    r.progress = [state, tty, quiet](uint64_t done, uint64_t total) {
        if (quiet || total == 0) {
            return;
        }
        int pct = static_cast<int>(done * 100 / total);
        if (pct == state->first) {
            return;
        }
        if (!tty && pct % 25 != 0 && done != total) {
            return;
        }
        state->first = pct;
        double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - state->second).count();
        double rate = s > 0 ? static_cast<double>(done) / s / (1024.0 * 1024.0) : 0;
        std::fprintf(stderr, "%s[%3d%%] %s of %s, %.1f MiB/s%s", tty ? "\r" : "", pct,
                     human_bytes(done).c_str(), human_bytes(total).c_str(), rate,
                     tty && done != total ? "" : "\n");
        std::fflush(stderr);
    };
    r.log = [out, quiet](const std::string& text) {
        if (!quiet) {
            std::fprintf(out, "  device: %s\n", printable(text).c_str());
        }
    };
    r.nak = [out](const DeviceElement& e) {
        std::string attrs;
        for (const auto& [n, v] : e.attrs) {
            attrs += " " + printable(n) + "=" + printable(v);
        }
        std::fprintf(out, "  device: NAK%s\n", attrs.c_str());
    };
    r.note = [out](const std::string& text) {
        std::fprintf(out, "  vendor-flash: %s\n", text.c_str());
    };
    return r;
}

bool run_operations(const ToolContext& ctx, std::vector<Operation> ops, SessionResult* result,
                    std::string* error) {
    if (!ctx.authority) {
        *error = "no signing authority";
        return false;
    }
    auto t0 = std::chrono::steady_clock::now();
    auto plan = plan_session(std::move(ops), ctx.session, *ctx.authority, error);
    if (!plan) {
        return false;
    }
    double plan_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ctx.quiet) {
        std::fprintf(ctx.out, "planned %zu packets, %zu digest tables, %s of data (%.2f s)\n",
                     plan->packets.size(), plan->tables, human_bytes(plan->data_bytes).c_str(),
                     plan_s);
    }
    Link link;
    if (!link.connect(ctx.link_path, ctx.connect_wait_ms, error)) {
        return false;
    }
    *result = run_session(link, *plan, ctx.run, console_reporter(ctx));
    if (!result->ok && error->empty()) {
        *error = result->error;
        for (const OpResult& r : result->ops) {
            if (error->empty() && !r.error.empty()) {
                *error = r.error;
            }
        }
        if (error->empty()) {
            *error = "the session failed";
        }
    }
    return result->ok;
}

}  // namespace flash
