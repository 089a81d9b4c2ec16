#pragma once

#include <cstdint>

// A tiny seeded generator (splitmix64). The asset generator must give the same bytes on every run and
// every standard library, so it cannot use std::random_device or the implementation-defined distributions.
class SplitMix
{
public:
    explicit SplitMix(std::uint64_t seed);

    std::uint64_t next();
    // In [0, 1).
    double uniform();
    // In [lo, hi).
    double range(double lo, double hi);

private:
    std::uint64_t m_state;
};
