/*
 * Hashes lattice corners into fixed values and blends the four around a point; fractal sums such
 * layers. The seed is the sole state, so equal inputs give equal results.
 */
#include "tools/assets/ValueNoise.h"

#include <cmath>

ValueNoise::ValueNoise(std::uint32_t seed) : m_seed(seed) {}

double ValueNoise::lattice(std::int32_t ix, std::int32_t iy) const
{
    // Unsigned arithmetic lets negative coordinates and overflow wrap predictably.
    std::uint32_t h = m_seed ^ (std::uint32_t(ix) * 0x8da6b343U) ^ (std::uint32_t(iy) * 0xd8163841U);
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return double(h) / 4294967295.0;
}

double ValueNoise::at(double x, double y) const
{
    // Floor, not truncation, keeps cells even below zero: -0.25 lies in cell -1 at 0.75.
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = std::int32_t(fx);
    const auto iy = std::int32_t(fy);
    double tx = x - fx;
    double ty = y - fy;
    // Smoothstep so the lattice does not show as creases in the shading.
    tx = tx * tx * (3.0 - 2.0 * tx);
    ty = ty * ty * (3.0 - 2.0 * ty);
    const double a = lattice(ix, iy);
    const double b = lattice(ix + 1, iy);
    const double c = lattice(ix, iy + 1);
    const double d = lattice(ix + 1, iy + 1);
    const double top = a + (b - a) * tx;
    const double bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

double ValueNoise::fractal(double x, double y, int octaves) const
{
    double sum = 0.0;
    double weight = 1.0;
    double total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        // Offset each octave so their lattice points do not line up at the origin.
        sum += weight * at(x + 17.31 * i, y - 9.17 * i);
        total += weight;
        weight *= 0.5;
        x *= 2.0;
        y *= 2.0;
    }
    // Three octaves weigh 1 + 0.5 + 0.25 = 1.75; dividing by that restores the range. At least one
    // octave is needed, or this is 0 / 0.
    return sum / total;
}
