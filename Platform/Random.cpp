/*
 * Gives queued values first and the C library's after, counting only the latter. To bring the
 * library's sequence back to an earlier point, call srand with the saved seed, then skip with the
 * saved count; read drawsSinceSeed before seeding, which zeroes it.
 */
#include "Random.h"

#include <cstdlib>
#include <deque>

// The game divides every draw by 2^31: it needs the full 31-bit range.
static_assert(RAND_MAX == 2147483647);

namespace {
std::deque<int32_t>& queued()
{
    static std::deque<int32_t> values;
    return values;
}

// The C library starts as if seeded with 1.
uint32_t s_seed = 1;
uint64_t s_draws = 0;
}

void Random::srand(uint32_t seed)
{
    // The queue is left alone, so values queued before a new seed still come first.
    std::srand(seed);
    s_seed = seed;
    s_draws = 0;
}

int32_t Random::rand()
{
    auto& values = queued();
    if (values.empty()) {
        ++s_draws;
        return std::rand();
    }
    int32_t value = values.front();
    values.pop_front();
    return value;
}

void Random::skip(uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        std::rand();
    s_draws += count;
}

uint32_t Random::seed()
{
    return s_seed;
}

uint64_t Random::drawsSinceSeed()
{
    return s_draws;
}

void Random::queue(const std::vector<int32_t>& values)
{
    queued().insert(queued().end(), values.begin(), values.end());
}

void Random::clearQueue()
{
    queued().clear();
}

size_t Random::queuedCount()
{
    return queued().size();
}
