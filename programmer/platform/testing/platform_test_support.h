// Test support for the platform: the emulated board, fresh platform state for every test, and
// test doubles for what the start-up calls in other libraries (and, in a library of their own,
// for the drivers' start-up steps).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programmer/sim/board.h"

namespace platform_test {

// Thrown by the command-loop double: start-up reached the command loop.
struct command_loop_entered {};
// Thrown by the prog_log double once its budget of calls is used up.
struct log_budget_spent {};

struct host_log {
    std::string text;
    uint64_t time_ns;
};

// What the doubles answer and what they saw. Reset before every test.
struct doubles {
    std::vector<std::string> calls;  // names of the hooks, in call order

    uint32_t clock_pre_ddr_result = 1;
    uint32_t clock_init_level_result[5] = {1, 1, 1, 1, 1};  // by first level
    uint32_t pm_device_init_result = 0;
    uint32_t pm_sbl_init_result = 0;
    uint32_t storage_result = 1;
    uint32_t secboot_result = 0;
    uint32_t rollback_result = 0;

    std::vector<host_log> logs;  // prog_log texts
    unsigned log_budget = 3;
    std::vector<std::string> charger;  // the charger calls with their arguments

    std::function<void(const std::string&)> on_call;  // runs inside every hook
};
doubles& fakes();
// Records a hook's call (and runs on_call).
void note_call(const std::string& name);

// Every platform record back to its start-of-run value, and the doubles reset.
void reset_platform_state();

enum class outcome { command_loop, halt, halt_cleared, reset, poweroff, log_budget_spent };
const char* to_string(outcome o);

// Runs `fn` (start-up or a piece of it) until the run ends; a bus fault fails the test.
outcome run(const std::function<void()>& fn);

// Starts the logger over a RAM buffer of its own, as start-up does, for tests of one driver.
void start_ram_log();

// The logger's RAM buffer as text up to its first zero byte.
std::string ram_log();

// The test board with platform state reset; one per test.
class fixture_board : public sim::board {
  public:
    fixture_board();
};

}  // namespace platform_test
