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

int exit_code(Failure failure) {
    switch (failure) {
        case Failure::none:
            return kExitDone;
        case Failure::file:
            return kExitFile;
        case Failure::link:
            return kExitLink;
        case Failure::nak:
            return kExitNak;
        case Failure::mismatch:
            return kExitMismatch;
        case Failure::interrupted:
            return kExitInterrupted;
    }
    return kExitFailed;
}

namespace {

using Clock = std::chrono::steady_clock;

// The device counts down what it has left to hash; that becomes the progress line.
bool is_hash_countdown(const std::string& log) {
    static const std::string kTail = " sectors more to hash";
    return log.size() > kTail.size() &&
           log.compare(log.size() - kTail.size(), kTail.size(), kTail) == 0;
}

// Logs before a NAK explain it; a few suffice.
constexpr size_t kHeldLogs = 32;

class Console {
  public:
    explicit Console(const ToolContext& ctx)
        : out_(ctx.out),
          quiet_(ctx.quiet),
          verbose_(ctx.verbose),
          log_file_(ctx.log_file),
          tty_(isatty(fileno(stderr)) != 0) {}

    void log(const std::string& text) {
        if (log_file_) {
            std::fprintf(log_file_, "%s\n", printable(text).c_str());
        }
        if (is_hash_countdown(text)) {
            return;
        }
        if (verbose_ || after_nak_) {
            show(text);
            return;
        }
        held_.push_back(text);
        if (held_.size() > kHeldLogs) {
            held_.erase(held_.begin());
        }
    }

    void response(const DeviceElement& e) {
        if (log_file_) {
            std::fprintf(log_file_, "%s\n", describe(e).c_str());
        }
        if (e.ack()) {
            after_nak_ = false;
            held_.clear();
            return;
        }
        // A NAK: what the device said before it, the NAK, and what it says after it.
        for (const std::string& l : held_) {
            show(l);
        }
        held_.clear();
        end_line();
        std::fprintf(out_, "  device: %s\n", describe(e).c_str());
        std::fflush(out_);
        after_nak_ = true;
    }

    void progress(const std::string& label, uint64_t done, uint64_t total) {
        if (quiet_ || total == 0) {
            return;
        }
        if (label != label_) {
            end_line();
            label_ = label;
            start_ = Clock::now();
            base_ = done;
            last_ = -1;
        }
        const int pct = static_cast<int>(done * 100 / total);
        // A terminal redraws the line at every percent; a file or pipe gets a line every tenth.
        const int step = tty_ ? pct : pct / 10;
        if (step == last_ || (!tty_ && step == 0 && done < total)) {
            return;
        }
        last_ = step;
        double s = std::chrono::duration<double>(Clock::now() - start_).count();
        // Measured from the first report of this operation on.
        double rate = s > 0 && done > base_ ? static_cast<double>(done - base_) / s : 0;
        std::string speed = "--";
        char left[32] = "--:--";
        if (rate > 0) {
            speed = human_bytes(static_cast<uint64_t>(rate));
            auto secs = static_cast<unsigned long long>(static_cast<double>(total - done) / rate);
            std::snprintf(left, sizeof left, "%llu:%02llu", secs / 60, secs % 60);
        }
        std::fprintf(stderr, "%s%s: %s of %s, %s/s, %s left%s", tty_ ? "\r" : "",
                     printable(label).c_str(), human_bytes(done).c_str(),
                     human_bytes(total).c_str(), speed.c_str(), left, tty_ ? "\033[K" : "\n");
        line_open_ = tty_;
        if (done >= total) {
            end_line();
        }
        std::fflush(stderr);
    }

    void note(const std::string& text) {
        end_line();
        std::fprintf(out_, "  vendor-flash: %s\n", text.c_str());
        std::fflush(out_);
    }

  private:
    static std::string describe(const DeviceElement& e) {
        std::string s = e.value;
        for (const auto& [n, v] : e.attrs) {
            s += " " + printable(n) + "=" + printable(v);
        }
        return s;
    }
    void show(const std::string& text) {
        end_line();
        std::fprintf(out_, "  device: %s\n", printable(text).c_str());
        std::fflush(out_);
    }
    // Ends a progress line left open on the terminal before anything else is printed.
    void end_line() {
        if (line_open_) {
            std::fputc('\n', stderr);
            std::fflush(stderr);
            line_open_ = false;
        }
    }

    std::FILE* out_;
    bool quiet_, verbose_;
    std::FILE* log_file_;
    bool tty_;
    std::vector<std::string> held_;
    bool after_nak_ = false;
    std::string label_;
    Clock::time_point start_;
    uint64_t base_ = 0;
    int last_ = -1;
    bool line_open_ = false;
};

}  // namespace

Reporter console_reporter(const ToolContext& ctx) {
    auto c = std::make_shared<Console>(ctx);
    Reporter r;
    r.log = [c](const std::string& text) { c->log(text); };
    r.response = [c](const DeviceElement& e) { c->response(e); };
    r.progress = [c](const std::string& label, uint64_t done, uint64_t total) {
        c->progress(label, done, total);
    };
    r.note = [c](const std::string& text) { c->note(text); };
    return r;
}

bool run_operations(const ToolContext& ctx, std::vector<Operation> ops, SessionResult* result,
                    std::string* error) {
    result->failure = Failure::none;
    if (!ctx.authority) {
        *error = "no signing authority";
        result->failure = Failure::file;
        return false;
    }
    // A missing device is told before the images are hashed, which may take a while.
    Link link;
    if (!link.connect(ctx.link_path, ctx.connect_wait_ms, error)) {
        result->failure = Failure::link;
        if (error->rfind("no device is running at", 0) == 0) {
            *error += "\n  start the emulated device with: " + ctx.device_program +
                      " --emmc DIR --fuses FILE --link " + ctx.link_path;
        }
        return false;
    }
    auto t0 = Clock::now();
    auto plan = plan_session(std::move(ops), ctx.session, *ctx.authority, error);
    if (!plan) {
        result->failure = Failure::file;
        return false;
    }
    double plan_s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (ctx.run.interrupted && *ctx.run.interrupted) {
        *error = "interrupted before anything was sent";
        result->failure = Failure::interrupted;
        return false;
    }
    if (!ctx.quiet) {
        std::fprintf(ctx.out, "planned %zu packets, %zu digest tables, %s of data (%.2f s)\n",
                     plan->packets.size(), plan->tables, human_bytes(plan->data_bytes).c_str(),
                     plan_s);
        std::fflush(ctx.out);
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
