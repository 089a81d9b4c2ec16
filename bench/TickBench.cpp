#include "bench/BenchGame.h"
#include "Source/ZDGameView.h"

#include <benchmark/benchmark.h>
#include <sstream>

namespace {

// The ticks of one prepared field that are timed: from the 61st tick, when the ship has lost
// its shield, to the 80th, after which its first shot expires.
constexpr int timedTicksPerField = 20;

int shotCount(ZDPlayer* player)
{
    int count = 0;
    for (ZDSprite* shot = player ? player->firstShot() : nullptr; shot; shot = shot->nextSprite())
        ++count;
    return count;
}

int roidCount(ZDGameView* view)
{
    int count = 0;
    for (ZDSprite* roid = view->firstRoid(); roid; roid = roid->nextSprite())
        ++count;
    return count;
}

// A field of count asteroids in the side lanes, the ship at the centre past its shield and
// five of its shots in flight: 30 ticks idle, then the fire key held for 30.
void prepare(Simulator& simulator, int64_t count)
{
    buildLaneField(simulator, count, 7);
    runLine(simulator, "tick 30");
    runLine(simulator, "down 49");
    runLine(simulator, "tick 30");
}

// What every timed tick must have had: else the figure would be of some other field.
bool unchanged(Simulator& simulator, int64_t count, std::string& why)
{
    ZDGameView* view = simulator.gameView();
    ZDPlayer* player = view->player();
    if (!player || player->shielded())
        why = "the ship is gone or still shielded";
    else if (shotCount(player) != 5)
        why = "not five shots in flight";
    else if (roidCount(view) != count || view->numRoids() != count)
        why = "the field lost or gained an asteroid";
    else if (!view->updateTimer())
        why = "the timer stopped";
    return why.empty();
}

void BM_Tick(benchmark::State& state)
{
    const int64_t count = state.range(0);
    std::ostringstream ignored;
    Simulator simulator(ignored);
    Script::Command tick;
    tick.kind = Script::Kind::Tick;
    tick.number = 1;
    int left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            std::string why;
            if (state.iterations() > 0 && !unchanged(simulator, count, why)) {
                state.SkipWithError(why.c_str());
                break;
            }
            prepare(simulator, count);
            left = timedTicksPerField;
            state.ResumeTiming();
        }
        simulator.run(tick);
        --left;
    }
    std::string why;
    if (!unchanged(simulator, count, why))
        state.SkipWithError(why.c_str());
    state.SetComplexityN(count);
    state.counters["asteroids"] = static_cast<double>(count);
}

}

// 3, 12, 102, 1002 and 10002 asteroids: levels 1, 10, 100, 1000 and 10000. A field of n
// asteroids takes n times a quarter of a millisecond to build (each reads its picture), for
// 20 timed ticks: a short minimum time keeps the 10002 one to a few fields.
BENCHMARK(BM_Tick)
    ->Arg(3)
    ->Arg(12)
    ->Arg(102)
    ->Arg(1002)
    ->Arg(10002)
    ->MinTime(0.05)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

namespace {

// Building a level: newLevel(n) after a new game, for n + 2 asteroids. Each asteroid reads its
// picture from the file, so this is where a level's time goes.
void BM_NewLevel(benchmark::State& state)
{
    const int64_t count = state.range(0);
    std::ostringstream ignored;
    Simulator simulator(ignored);
    for (auto _ : state) {
        buildLaneField(simulator, count, 7);
        state.PauseTiming();
        runLine(simulator, "new");
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}

}

BENCHMARK(BM_NewLevel)->Arg(102)->Arg(1002)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
