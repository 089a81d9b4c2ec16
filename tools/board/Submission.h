#pragma once

#include "Records/ReplayFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// What the board takes before a game is played: the upload read by the hardened reader and
// held to the board's limits, in the form the board keeps (the replay as the game writes it,
// so that the same game sent twice, whatever its spacing or comments, is one entry).
namespace Submission {

// A replay body, at most; more is answered 413 before it is read.
constexpr size_t maxBodyBytes = 1024 * 1024;
// The longest game the board plays: three hours at a tick every 30 ms. A player's ten-minute
// game is about 20,000 ticks; what runs longer is refused unplayed.
constexpr int64_t maxTicks = 360'000;
// The draws made before the game (earlier games of the same session); beyond this the
// replay is not one a player's session makes.
constexpr uint64_t maxDraws = 10'000'000;

struct Upload {
    Replay::Recording recording;
    std::string text; // as the game writes it
    std::string hash; // SHA-256 of the text, in hexadecimal
    std::string name; // cleaned
};

// Why an upload is not taken before it is played: what is wrong, in one line.
struct Refusal {
    std::string message;
};

using Prepared = std::variant<Upload, Refusal>;
Prepared prepare(std::string_view body, std::string_view name);

// What playing the replay to its end found.
struct Outcome {
    enum class Kind {
        Agrees,
        Disagrees,
        Refused, // the player found it is not a replay (should not happen after prepare)
        Failed, // the player could not finish: time ran out, or it could not be started
    };
    Kind kind { Kind::Failed };
    int64_t tick { 0 };
    int32_t score { 0 };
    int32_t level { 0 };
    std::string detail;
};

// The line a verifying process writes for its outcome, and its reading by the server.
std::string outcomeLine(const Outcome& outcome);
std::optional<Outcome> readOutcomeLine(std::string_view line);

}
