/*
 * Builds repeatable asteroid fields for the benchmarks by queueing chosen random draws before the
 * game's own commands take them. laneDraws makes the draws, buildLaneField queues them and starts
 * the game, and runLine plays a script line, aborting on failure.
 */
#include "bench/BenchGame.h"

#include "Platform/Random.h"
#include "Source/ZDGameView.h"

#include <cstdio>
#include <cstdlib>

void runLine(Simulator& simulator, std::string_view line)
{
    Script::Result result = Script::parseLine(line);
    auto* command = std::get_if<Script::Command>(&result);
    std::optional<std::string> failure = command ? simulator.run(*command) : std::get<Script::Error>(result).message;
    if (failure) {
        std::fprintf(stderr, "benchmark script: %s\n", failure->c_str());
        std::abort();
    }
}

std::vector<int32_t> laneDraws(int64_t count, uint32_t seed)
{
    constexpr int32_t largest = 2147483647;
    constexpr int32_t half = 1073741824;
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The shift drops the lowest bit, leaving 0 to 2147483647, so no draw is negative.
        return static_cast<int32_t>(state >> 1);
    };
    std::vector<int32_t> draws;
    draws.reserve(static_cast<size_t>(count) * 7);
    for (int64_t i = 0; i < count; ++i) {
        draws.push_back(largest); // a side edge, not the top or bottom
        draws.push_back(next()); // the height along it
        draws.push_back(i % 2 ? largest : 0); // right or left
        draws.push_back(next()); // heading
        draws.push_back(next()); // spin
        draws.push_back(half); // no sideways drift
        draws.push_back(next()); // up or down, up to 3 points a tick
    }
    return draws;
}

void buildLaneField(Simulator& simulator, int64_t count, uint32_t seed)
{
    // The new game's three asteroids draw first, so a count of 12 needs 15 sets, 105 draws.
    std::vector<int32_t> draws = laneDraws(count == 3 ? 3 : 3 + count, seed);
    // Draws left over from an earlier field would push these out of their places.
    Random::clearQueue();
    Random::queue(draws);
    runLine(simulator, "new");
    if (count != 3)
        RunLoop::deliver([&] { simulator.gameView()->newLevel(static_cast<int32_t>(count - 2)); });
}
