#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Every random draw of the game goes through here: the C library's rand, unless a test or
// the simulator has queued the values to give. The seed and the count of draws since it are
// kept, so that a recording can say where a game's draws started.
namespace Random {

// Seeds the C library's rand and starts the count of draws again.
void srand(uint32_t seed);
int32_t rand();
// Draws and drops the next count values of the C library's rand, as that many draws would.
void skip(uint64_t count);

// The last seed given, and the C library draws taken since (queued values are not counted).
uint32_t seed();
uint64_t drawsSinceSeed();

// Values that the next draws give, in order, before rand is asked again.
void queue(const std::vector<int32_t>& values);
void clearQueue();
size_t queuedCount();

}
