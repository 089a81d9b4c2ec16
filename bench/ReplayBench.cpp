#include "bench/BenchGame.h"

#include "Records/Recorder.h"
#include "Records/ReplayFile.h"
#include "tools/sim/VerifyReplay.h"
#include "Source/ZDGameView.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

constexpr int64_t tenMinutes = 20'000;

// A player that turns towards the nearest asteroid and fires when it points at it: a key
// held for three ticks every eight, nearly four presses a second, a busy person's pace.
uint16_t aimingKey(ZDGameView& game)
{
    ZDPlayer* ship = game.player();
    if (!ship)
        return 49;
    Point at = ship->spriteLoc();
    float nearest = 1e9f;
    double wanted = 0;
    for (ZDSprite* roid = game.firstRoid(); roid; roid = roid->nextSprite()) {
        float dx = roid->spriteLoc().x - at.x;
        float dy = roid->spriteLoc().y - at.y;
        if (dx * dx + dy * dy < nearest) {
            nearest = dx * dx + dy * dy;
            wanted = std::atan2(dy, dx) * 180 / M_PI;
        }
    }
    double off = std::remainder(wanted - ship->currentAngle(), 360.0);
    return std::abs(off) <= 10 ? 49 : off > 0 ? 123 : 124;
}

// Plays the aiming player from the seed until the game ends or reaches the ticks; a game that
// ends is started again, so that the simulator always has a game to tick.
void playAiming(Simulator& simulator, uint32_t seed, int64_t ticks)
{
    runLine(simulator, "seed " + std::to_string(seed));
    runLine(simulator, "new");
    while (simulator.ticks() < ticks) {
        std::string key = std::to_string(aimingKey(*simulator.gameView()));
        runLine(simulator, "down " + key);
        runLine(simulator, "tick 3");
        runLine(simulator, "up " + key);
        runLine(simulator, "tick 5");
        if (!simulator.gameView()->updateTimer())
            runLine(simulator, "new");
    }
}

// A game of ten minutes, recorded: the first seed whose aiming player lives that long.
const Replay::Recording& tenMinuteGame()
{
    static Replay::Recording recording = [] {
        for (uint32_t seed = 1; seed < 200; ++seed) {
            std::ostringstream out;
            Simulator simulator(out);
            std::vector<Recorder::Game> games;
            Recorder recorder(*simulator.gameView(), [&](const Recorder::Game& game) { games.push_back(game); });
            playAiming(simulator, seed, tenMinutes);
            recorder.finish();
            if (games.size() == 1)
                return games.front().recording;
        }
        std::fprintf(stderr, "no seed gives a ten-minute game\n");
        std::abort();
    }();
    return recording;
}

// Reading the ten-minute replay and playing it headless to its end, every checkpoint checked.
void BM_VerifyTenMinuteGame(benchmark::State& state)
{
    std::string text = Replay::write(tenMinuteGame());
    for (auto _ : state) {
        Replay::ReadResult read = Replay::read(text);
        std::ostringstream out;
        Simulator simulator(out);
        Verdict verdict = verifyReplay(std::get<Replay::Recording>(read), simulator);
        if (!verdict.agrees)
            state.SkipWithError("the replay does not agree");
        benchmark::DoNotOptimize(verdict.tick);
    }
    state.counters["ticks"] = static_cast<double>(tenMinuteGame().endTick);
    state.counters["file bytes"] = static_cast<double>(text.size());
}

// The same aiming game played for 20,000 ticks with and without a recorder watching it.
void BM_PlayWithRecorder(benchmark::State& state)
{
    bool recorded = state.range(0) != 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        std::ostringstream out;
        Simulator simulator(out);
        std::optional<Recorder> recorder;
        if (recorded)
            recorder.emplace(*simulator.gameView(), [](const Recorder::Game& game) { benchmark::DoNotOptimize(game.score); });
        playAiming(simulator, 1, tenMinutes);
        ticks += simulator.ticks();
    }
    state.SetLabel(recorded ? "recorded" : "not recorded");
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

}

BENCHMARK(BM_VerifyTenMinuteGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayWithRecorder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
