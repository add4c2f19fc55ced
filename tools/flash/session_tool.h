// What every subcommand of vendor-flash shares: the console report of a session (progress line,
// every device log and NAK) and running a list of operations as one signed session.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/flash/planner.h"
#include "tools/flash/runner.h"

namespace flash {

struct ToolContext {
    std::string link_path;
    const Authority* authority = nullptr;
    SessionOptions session;
    RunOptions run;
    bool quiet = false;  // logs of the device only when they matter
    int connect_wait_ms = 5000;
    std::FILE* out = stdout;
};

Reporter console_reporter(const ToolContext& ctx);

// Plans, connects, runs and prints a summary. The result says what happened in detail.
bool run_operations(const ToolContext& ctx, std::vector<Operation> ops, SessionResult* result,
                    std::string* error);

std::string human_bytes(uint64_t bytes);

}  // namespace flash
