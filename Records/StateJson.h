#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ZDGameView;

// What the state line tells beyond the game view's own fields: the simulator keeps these.
struct SimulatorState {
    int64_t ticks { 0 };
    // The name of the view's picture, or none.
    std::optional<std::string> picture;
    std::optional<int32_t> scoreDisplay;
    std::optional<int32_t> livesDisplay;
    std::vector<std::string> sounds;
    int64_t objects { 0 };
};

// The whole state as one JSON object on one line (no line end): the counters, the ship, the
// asteroid list in list order and the ship's shots, newest first.
std::string stateJson(ZDGameView& gameView, const SimulatorState& extras);

// The fewest digits that read back to the same single-precision value; JSON has no word for
// a value that is not finite, so such a value is null.
std::string formatFloat(float value);
