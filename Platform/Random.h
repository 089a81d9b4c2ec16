#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Every random draw of the game goes through here: the C library's rand, unless a test or
// the simulator has queued the values to give.
namespace Random {

int32_t rand();
// Values that the next draws give, in order, before rand is asked again.
void queue(const std::vector<int32_t>& values);
void clearQueue();
size_t queuedCount();

}
