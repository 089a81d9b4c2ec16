#include "bench/BenchGame.h"

#include <benchmark/benchmark.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Ten rounds of a game from a seed: the ship turns and fires, thrusts, turns back; each round
// starts a new game, so the field is never frozen by a game over for long.
std::vector<std::string> scriptLines()
{
    std::vector<std::string> lines { "seed 99" };
    for (int round = 0; round < 10; ++round) {
        for (const char* line : { "new", "down 49", "down 123", "tick 100", "up 123", "down 126", "tick 50", "up 126",
                 "down 124", "tick 150", "up 124", "up 49", "state" })
            lines.emplace_back(line);
    }
    return lines;
}

// The whole simulator as the program runs it, without the process: making the game, parsing
// each line, playing it, and writing the state lines.
void BM_SimulatorScript(benchmark::State& state)
{
    std::vector<std::string> lines = scriptLines();
    int64_t ticks = 0;
    for (auto _ : state) {
        std::ostringstream out;
        Simulator simulator(out);
        for (const std::string& line : lines)
            runLine(simulator, line);
        ticks += simulator.ticks();
        benchmark::DoNotOptimize(out.str().size());
    }
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["ticks"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
}

}

BENCHMARK(BM_SimulatorScript)->Unit(benchmark::kMillisecond);
