#include "Platform/Random.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// A draw of the game's own generator, against the C library's rand it gives the values of.
void BM_GameDraw(benchmark::State& state)
{
    Random::srand(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(Random::rand());
}

void BM_CLibraryDraw(benchmark::State& state)
{
    std::srand(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::rand());
}

// What a replay's draws line costs: the draws of the games before it, skipped.
void BM_SkipDraws(benchmark::State& state)
{
    for (auto _ : state) {
        Random::srand(7);
        Random::skip(static_cast<uint64_t>(state.range(0)));
        benchmark::DoNotOptimize(Random::rand());
    }
}

}

BENCHMARK(BM_GameDraw);
BENCHMARK(BM_CLibraryDraw);
BENCHMARK(BM_SkipDraws)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
