#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Every random draw of the game goes through here: the game's own generator, unless a test or
// the simulator has queued the values to give. For every seed it gives the values the GNU C
// library's srand and rand give (its additive generator), so that a seed means the same game
// everywhere; and since it is the game's alone, no library in the process can move it on.
// The seed and the count of draws since it are kept, so that a recording can say where a
// game's draws started.
namespace Random {

// Seeds the generator (0 as 1, as the C library does) and starts the count of draws again.
void srand(uint32_t seed);
// The next value, from 0 to 2147483647.
int32_t rand();
// Draws and drops the next count values, as that many draws would.
void skip(uint64_t count);

// The last seed given, and the generator's draws taken since (queued values are not counted).
uint32_t seed();
uint64_t drawsSinceSeed();

// Values that the next draws give, in order, before the generator is asked again.
void queue(const std::vector<int32_t>& values);
void clearQueue();
size_t queuedCount();

}
