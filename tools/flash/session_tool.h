// What every subcommand of vendor-flash shares: the console report of a session (progress line,
// the device's logs when asked for and around every NAK) and running a list of operations as one
// signed session.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/flash/planner.h"
#include "tools/flash/runner.h"

namespace flash {

// The tool's exit codes, as the README lists them.
enum ExitCode {
    kExitDone = 0,
    kExitFailed = 1,  // the demo's own checks
    kExitUsage = 2,
    kExitFile = 3,  // the plan, an image, a key or an output file
    kExitLink = 4,
    kExitNak = 5,
    kExitMismatch = 6,
    kExitInterrupted = 130,
};

int exit_code(Failure failure);

struct ToolContext {
    std::string link_path;
    const Authority* authority = nullptr;
    SessionOptions session;
    RunOptions run;
    bool quiet = false;             // no progress and no plan summary
    bool verbose = false;           // every log of the device, not only those around a NAK
    std::FILE* log_file = nullptr;  // every log of the device goes here too
    // How long to wait for a device that is just starting; a user's run does not wait.
    int connect_wait_ms = 0;
    std::string device_program = "flash_programmer";  // named in how to start a device
    std::FILE* out = stdout;
};

Reporter console_reporter(const ToolContext& ctx);

// Plans, connects, runs and prints a summary. The result says what happened in detail, its
// `failure` why the session failed (also when it never reached the device).
bool run_operations(const ToolContext& ctx, std::vector<Operation> ops, SessionResult* result,
                    std::string* error);

std::string human_bytes(uint64_t bytes);

}  // namespace flash
