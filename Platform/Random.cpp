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
}

int32_t Random::rand()
{
    auto& values = queued();
    if (values.empty())
        return std::rand();
    int32_t value = values.front();
    values.pop_front();
    return value;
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
