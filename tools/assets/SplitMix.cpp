/*
 * Adds a fixed odd constant to a 64-bit state and scrambles the result, so a seed fixes the whole
 * sequence; uniform and range each consume one step.
 */
#include "tools/assets/SplitMix.h"

SplitMix::SplitMix(std::uint64_t seed) : m_state(seed) {}

std::uint64_t SplitMix::next()
{
    m_state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double SplitMix::uniform()
{
    // 53 random bits give every double in [0, 1) on an even grid.
    return double(next() >> 11) * (1.0 / 9007199254740992.0);
}

double SplitMix::range(double lo, double hi)
{
    return lo + (hi - lo) * uniform();
}
