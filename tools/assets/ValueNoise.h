#pragma once

#include <cstdint>

// Smooth 2-D value noise on a hashed integer lattice, used for rock texture and nebula clouds.
// Hashing instead of a permutation table keeps it seedable and free of any state.
class ValueNoise
{
public:
    explicit ValueNoise(std::uint32_t seed);

    // In [0, 1], one feature per lattice unit.
    double at(double x, double y) const;
    // Octaves of at() at doubling frequency and halving weight, rescaled to [0, 1].
    double fractal(double x, double y, int octaves) const;

private:
    double lattice(std::int32_t ix, std::int32_t iy) const;

    std::uint32_t m_seed;
};
