#pragma once

#include "tools/sim/Simulator.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Drives the simulator with script lines; a line that is not a command is a fault of the
// benchmark itself.
void runLine(Simulator& simulator, std::string_view line);

// The seven draws of each of count large asteroids that put them on the left and right edges,
// drifting straight up or down: they never meet a ship at the centre or the shots it fires
// straight up, so a field keeps its shape tick after tick.
std::vector<int32_t> laneDraws(int64_t count, uint32_t seed);

// Queues the draws for count asteroids, then builds the field through the game's own
// commands: a new game (three asteroids), then newLevel(count - 2) unless count is 3.
void buildLaneField(Simulator& simulator, int64_t count, uint32_t seed);
