/*
 * Replays a recorded game and judges whether the game still behaves the same. The recording's seed
 * and draw count set up a new game, then each event is fed in at its tick, with digests compared
 * at checkpoints and at the end. The first mismatch ends the replay, so later events are not
 * played. The simulator carries the game state throughout, and the file-level function turns the
 * verdict into a message and an exit code.
 */
#include "tools/sim/VerifyReplay.h"

#include "Records/Script.h"
#include "tools/sim/Simulator.h"
#include "Source/ZDGameView.h"

#include <ostream>

namespace {

Script::Command command(Script::Kind kind, uint64_t number = 0)
{
    Script::Command made;
    made.kind = kind;
    made.number = number;
    return made;
}

// Plays the firings up to the tick; false when the game's timer stopped before it.
bool reach(Simulator& simulator, int64_t tick)
{
    // Runs only the difference: at tick 40 with a target of 100, it plays 60 more. Events sharing
    // a tick add none, and the guard keeps the unsigned cast from seeing a negative number.
    if (simulator.ticks() < tick)
        simulator.run(command(Script::Kind::Tick, static_cast<uint64_t>(tick - simulator.ticks())));
    // Equality also fails when the game is already past the tick, so events must come in
    // non-decreasing tick order.
    return simulator.ticks() == tick;
}

Verdict disagreement(int64_t tick, uint32_t line, std::string detail)
{
    Verdict verdict;
    verdict.tick = tick;
    verdict.line = line;
    verdict.detail = std::move(detail);
    return verdict;
}

}

Verdict verifyReplay(const Replay::Recording& recording, Simulator& simulator)
{
    using Script::Kind;
    // Seed and draws go in before New, so both are set when the game starts.
    simulator.run(command(Kind::Seed, recording.seed));
    simulator.run(command(Kind::Draws, recording.draws));
    simulator.run(command(Kind::New));

    int checkpoints = 0;
    auto checkAt = [&](int64_t tick, uint64_t digest, uint32_t line) -> std::optional<Verdict> {
        if (!reach(simulator, tick))
            return disagreement(simulator.ticks(), line, "the game stopped at tick " + std::to_string(simulator.ticks()) + " before tick " + std::to_string(tick));
        if (auto failure = simulator.check(tick, digest))
            return disagreement(tick, line, *failure);
        return std::nullopt;
    };

    for (const Replay::Event& event : recording.events) {
        if (event.kind == Replay::Event::Kind::Check) {
            if (auto verdict = checkAt(event.tick, event.digest, event.line))
                return *verdict;
            // Counts passed Check events only; the end digest is compared too but not counted, so
            // three Check events report 3.
            ++checkpoints;
            continue;
        }
        // Input must land on its exact tick, so the game is advanced before the key or pause is
        // applied.
        if (!reach(simulator, event.tick))
            return disagreement(simulator.ticks(), event.line, "the game stopped at tick " + std::to_string(simulator.ticks()) + " before tick " + std::to_string(event.tick));
        switch (event.kind) {
        case Replay::Event::Kind::Down:
            simulator.run(command(Kind::Down, event.keyCode));
            break;
        case Replay::Event::Kind::Up:
            simulator.run(command(Kind::Up, event.keyCode));
            break;
        case Replay::Event::Kind::Pause:
            simulator.run(command(Kind::Pause));
            break;
        // Check events have already continued the loop above.
        case Replay::Event::Kind::Check:
            break;
        }
    }
    if (auto verdict = checkAt(recording.endTick, recording.endDigest, recording.endLine))
        return *verdict;
    Verdict verdict;
    verdict.agrees = true;
    verdict.tick = recording.endTick;
    verdict.checkpoints = checkpoints;
    return verdict;
}

int verifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err)
{
    Replay::ReadResult read = Replay::readFile(path);
    if (auto* refusal = std::get_if<std::string>(&read)) {
        err << "rockfield-sim: " << Script::quoted(path) << ": " << *refusal << '\n';
        return 2;
    }
    const auto& recording = std::get<Replay::Recording>(read);
    Simulator simulator(out);
    Verdict verdict = verifyReplay(recording, simulator);
    if (!verdict.agrees) {
        out << Script::quoted(path) << ": the game first disagrees at tick " << verdict.tick << " (line " << verdict.line << "): " << verdict.detail << '\n';
        return outputWritten(out, err) ? 1 : 2;
    }
    ZDGameView* game = simulator.gameView();
    out << Script::quoted(path) << ": agrees to the end: tick " << verdict.tick << ", " << verdict.checkpoints
        << " checkpoints, score " << game->score() << ", level " << game->level() << '\n';
    // The verdict is the run's whole point: lost on the way out, it is no verdict.
    return outputWritten(out, err) ? 0 : 2;
}
