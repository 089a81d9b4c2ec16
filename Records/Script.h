#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One line of a simulator script, read into what it asks for. The parser knows nothing of
// the game and keeps no state, so any bytes at all can be fed to it.
namespace Script {

enum class Kind {
    Skip, // a blank line or a comment
    Seed,
    Rand,
    New,
    Pause,
    Down,
    Up,
    Tick,
    State,
    Render,
    // What a replay adds: its format version, the draws made since the seed before the game
    // began, and the digest of the whole game state at a tick (a checkpoint, and the end).
    Replay,
    Draws,
    Check,
    End,
};

struct Command {
    Kind kind { Kind::Skip };
    // The seed, the key code, the tick count, the version or the draw count.
    uint64_t number { 0 };
    // The digest of a check or end line (whose tick is the number).
    uint64_t digest { 0 };
    // Timer ticks played before the command: a line may start with "+N", as a replay's do.
    uint64_t ticksBefore { 0 };
    // The values of a rand line.
    std::vector<int32_t> values;
    // The file of a render line.
    std::string path;
};

// What is wrong with a line, without its line number: e.g. `tick: "x" is not a whole number`.
struct Error {
    std::string message;
};

using Result = std::variant<Command, Error>;

// The line without its end-of-line character; a trailing carriage return is taken as space.
Result parseLine(std::string_view line);

// A run of ticks never takes the virtual clock past what 64-bit nanoseconds can count.
constexpr uint64_t maxTicks = 1'000'000'000;
// Skipping draws costs time: this many take about a fifth of a second (optimised).
constexpr uint64_t maxDraws = 100'000'000;
// The replay format this program writes and reads.
constexpr uint64_t replayVersion = 1;

// The word as an error message shows it: quoted, with bytes that are not printable escaped
// and a very long word cut short.
std::string quoted(std::string_view word);

}
