#pragma once

#include "Records/ReplayFile.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class Simulator;

// What playing a replay found: that the game agrees with every checkpoint and the end, or
// the first tick (and line) where it does not.
struct Verdict {
    bool agrees { false };
    int64_t tick { 0 };
    uint32_t line { 0 };
    std::string detail;
    int checkpoints { 0 };
};

// Plays the recording on the simulator's game from its start.
Verdict verifyReplay(const Replay::Recording& recording, Simulator& simulator);

// rockfield-sim --verify FILE: 0 when it agrees to the end, 1 when it disagrees (the tick
// on standard output), 2 when the file is refused or the verdict cannot be written (one line
// on standard error).
int verifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err);
