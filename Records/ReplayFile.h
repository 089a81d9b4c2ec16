#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A recorded game as the replay file holds it: a simulator script that starts the game from
// its random seed and the draws made before it, then every key press and release and every
// pause, each placed by the count of timer firings delivered before it, with a digest of the
// whole game state every few hundred ticks and at the end.
namespace Replay {

struct Event {
    enum class Kind : uint8_t {
        Down,
        Up,
        Pause,
        Check,
    };
    // Timer firings delivered since the game began, before this event.
    int64_t tick { 0 };
    // The digest of a check.
    uint64_t digest { 0 };
    // The line the event was read from (0 for one recorded).
    uint32_t line { 0 };
    uint16_t keyCode { 0 };
    Kind kind { Kind::Pause };
};

struct Recording {
    uint32_t seed { 0 };
    uint64_t draws { 0 };
    std::vector<Event> events;
    int64_t endTick { 0 };
    uint64_t endDigest { 0 };
    uint32_t endLine { 0 };
};

// What a reader takes, at most; anything more is refused. A ten-minute game is about
// 20,000 ticks and a few tens of kilobytes.
constexpr size_t maxFileBytes = 4 * 1024 * 1024;
constexpr size_t maxLineBytes = 256;
constexpr int64_t maxTicks = 10'000'000;

// The file's text, one command a line.
std::string write(const Recording& recording);

// A recording, or what is wrong with the text in one line ("line 7: ..."), never more.
using ReadResult = std::variant<Recording, std::string>;
ReadResult read(std::string_view text);
// Reads at most maxFileBytes of a regular file; the message then names no path.
ReadResult readFile(const std::string& path);

}
