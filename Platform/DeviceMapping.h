#pragma once

#include <cmath>
#include <optional>

// How a picture lands on the device's pixels, for its copies (see TurnedPictures.h): whether
// it lands pixel for pixel, how many device pixels a point of the field is, and the mapping
// split into its whole pixels and the rest on a fine grid, which keys a copy and draws it.
// Asked for every picture drawn: written over any transform and rectangle of Qt's shape
// (QTransform, QRectF), so that the drawing inlines it and this header names no Qt type.
namespace DeviceMapping {

// The copies are keyed and drawn with their mapping on a grid of 2^-32 of a device pixel: far
// finer than a drawing can show, and coarse enough that the same turn and fraction reached by
// another sum of floating-point numbers (a whole circle more, another place on the field)
// meets the same copy. Drawn from the values on the grid, a key always gives the same pixels,
// whichever draw made its copy first: Qt's filtering rounds to a sixteenth of a pixel, so that
// two mappings a few units in the last place apart can differ by a step where a position
// falls exactly on such a boundary, as at a quarter turn.
constexpr int gridBits = 32;
// The field's backdrop at full screen on a dense screen is copied too.
constexpr double largestSide = 4096;

inline long long gridSteps(double value)
{
    return std::llround(std::ldexp(value, gridBits));
}

inline double onTheGrid(double value)
{
    return std::ldexp(static_cast<double>(gridSteps(value)), -gridBits);
}

// The picture's mapping with only the fraction of its translation, on the grid (the same for
// every whole-pixel position), and the whole pixels left out.
struct OnGrid {
    double wholeX;
    double wholeY;
    // The linear part and the fraction of the translation: m11, m12, m21, m22, dx, dy.
    double placed[6];
    // The same as steps of the grid: the copy's key.
    long long steps[6];
};

// Upright, unscaled, perhaps flipped: copied fast enough as it is.
template<typename Transform>
bool landsPixelForPixel(const Transform& toDevice)
{
    return toDevice.m12() == 0 && toDevice.m21() == 0 && std::abs(toDevice.m11()) == 1 && std::abs(toDevice.m22()) == 1;
}

// The field's points as device pixels: the picture's own scale (`from` drawn into `into`)
// taken out; 1 where that cannot be told.
template<typename Transform, typename Rectangle>
double pixelsPerPoint(const Transform& toDevice, const Rectangle& from, const Rectangle& into)
{
    double pixelsPerPoint = std::sqrt(std::abs(toDevice.determinant() * (from.width() * from.height()) / (into.width() * into.height())));
    return std::isfinite(pixelsPerPoint) ? pixelsPerPoint : 1;
}

// The mapping on the grid; none where it does not suit a copy (not invertible, too large, too
// far).
template<typename Transform, typename Rectangle>
std::optional<OnGrid> onGrid(const Transform& toDevice, const Rectangle& from)
{
    Rectangle box = toDevice.mapRect(from);
    if (!box.isValid() || !(box.width() < largestSide && box.height() < largestSide) || !toDevice.isInvertible())
        return std::nullopt;
    double wholeX = std::floor(toDevice.dx());
    double wholeY = std::floor(toDevice.dy());
    if (!std::isfinite(wholeX) || !std::isfinite(wholeY) || std::abs(wholeX) > 1e6 || std::abs(wholeY) > 1e6)
        return std::nullopt;
    OnGrid grid { wholeX, wholeY,
        { onTheGrid(toDevice.m11()), onTheGrid(toDevice.m12()), onTheGrid(toDevice.m21()), onTheGrid(toDevice.m22()), onTheGrid(toDevice.dx() - wholeX),
            onTheGrid(toDevice.dy() - wholeY) },
        {} };
    for (int i = 0; i < 6; ++i)
        grid.steps[i] = gridSteps(grid.placed[i]);
    return grid;
}

// The device's own scale, from the painter's transform with its world transform gone: none
// unless it is one plain scale, the same both ways.
template<typename Transform>
std::optional<double> deviceRatio(const Transform& view)
{
    double ratio = view.m11();
    if (view.type() > Transform::TxScale || view.m22() != ratio || view.dx() != 0 || view.dy() != 0 || !(ratio > 0))
        return std::nullopt;
    return ratio;
}

}
