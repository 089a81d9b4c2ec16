#include "Platform/Random.h"

#include <deque>

namespace {

// An additive lagged generator: each value is the sum, modulo 2^32, of the values 3 and 31
// places before it, and a draw is that sum without its lowest bit. Its 31 places start from
// the seed by the multiplier 16807 modulo 2^31 - 1, and the first 310 sums are thrown away.
class Generator {
public:
    static constexpr int places = 31;
    static constexpr int separation = 3;

    constexpr explicit Generator(uint32_t seed) { start(seed); }

    constexpr void start(uint32_t seed)
    {
        if (seed == 0)
            seed = 1;
        // The seed is taken as a signed 32-bit number, so a seed from 2^31 up starts negative.
        int32_t word = static_cast<int32_t>(seed);
        m_state[0] = seed;
        for (int i = 1; i < places; ++i) {
            // 16807 * word modulo 2^31 - 1, without leaving 32 bits (Schrage's method).
            int64_t high = word / 127773;
            int64_t low = word % 127773;
            int64_t next = 16807 * low - 2836 * high;
            if (next < 0)
                next += 2147483647;
            word = static_cast<int32_t>(next);
            m_state[i] = static_cast<uint32_t>(word);
        }
        m_front = separation;
        m_rear = 0;
        for (int i = 0; i < places * 10; ++i)
            next();
    }

    constexpr int32_t next()
    {
        uint32_t sum = m_state[m_front] += m_state[m_rear];
        m_front = m_front + 1 == places ? 0 : m_front + 1;
        m_rear = m_rear + 1 == places ? 0 : m_rear + 1;
        return static_cast<int32_t>(sum >> 1);
    }

private:
    uint32_t m_state[places] {};
    int m_front { 0 };
    int m_rear { 0 };
};

std::deque<int32_t>& queued()
{
    static std::deque<int32_t> values;
    return values;
}

// As if seeded with 1 before anything seeds it, as the C library is.
constinit Generator s_generator { 1 };
uint32_t s_seed = 1;
uint64_t s_draws = 0;

}

void Random::srand(uint32_t seed)
{
    s_generator.start(seed);
    s_seed = seed;
    s_draws = 0;
}

int32_t Random::rand()
{
    auto& values = queued();
    if (values.empty()) {
        ++s_draws;
        return s_generator.next();
    }
    int32_t value = values.front();
    values.pop_front();
    return value;
}

void Random::skip(uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        s_generator.next();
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
