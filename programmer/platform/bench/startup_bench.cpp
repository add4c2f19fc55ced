// Start-up on the emulated chip, from sbl1_main_ctl to the command loop.
#include <benchmark/benchmark.h>

#include "programmer/platform/sbl1.h"
#include "programmer/platform/testing/platform_test_support.h"

namespace {

void BM_StartupToCommandLoop(benchmark::State& state) {
    for (auto _ : state) {
        platform_test::fixture_board board;
        const auto result = platform_test::run([&board] { sbl1_main_ctl(&board.pbl); });
        if (result != platform_test::outcome::command_loop) {
            state.SkipWithError("start-up did not reach the command loop");
            break;
        }
    }
}
BENCHMARK(BM_StartupToCommandLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
