#pragma once

#include <cstdint>
#include <limits>

// The game's counters and the score have no upper limit of their own; a 32-bit one stops at
// its largest value instead of wrapping round.
inline int32_t addSaturating(int32_t value, int32_t amount)
{
    int64_t sum = static_cast<int64_t>(value) + amount;
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}
