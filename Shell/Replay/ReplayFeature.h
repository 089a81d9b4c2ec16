#pragma once

#include "Records/ReplayFile.h"
#include "Platform/Start/ShellHooks.h"

#include <cstdint>
#include <optional>
#include <vector>

class GamePhaseWatch;
class WindowReplays;

// The replays' part of the program: --replay FILE plays a replay in the window, --seed N
// starts the game's random draws from N, --trace FOLDER writes what a test compares; in the
// window every game is recorded (WindowReplays).
class ReplayFeature {
public:
    // The options, taking their values into this feature; it outlives the command line.
    std::vector<ShellHooks::Option> options();

    // Records the window's games, and plays the replay asked for once the event loop runs;
    // the owner of the game's state hears of each replay and each game kept. The window's
    // replays, or none when the window has no game view.
    WindowReplays* attach(const ShellHooks::MainWindowParts& parts, GamePhaseWatch* phase);

private:
    std::optional<Replay::Recording> m_replayAsked;
    std::optional<uint32_t> m_seedAsked;
};
