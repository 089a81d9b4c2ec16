#include "Platform/DeviceMapping.h"

#include <QRectF>
#include <QTransform>
#include <cmath>

namespace {

// The field's backdrop at full screen on a dense screen is copied too.
constexpr double largestSide = 4096;

// The copies are keyed and drawn with their mapping on a grid of 2^-32 of a device pixel: far
// finer than a drawing can show, and coarse enough that the same turn and fraction reached by
// another sum of floating-point numbers (a whole circle more, another place on the field)
// meets the same copy. Drawn from the values on the grid, a key always gives the same pixels,
// whichever draw made its copy first: Qt's filtering rounds to a sixteenth of a pixel, so that
// two mappings a few units in the last place apart can differ by a step where a position
// falls exactly on such a boundary, as at a quarter turn.
constexpr int gridBits = 32;

long long gridSteps(double value)
{
    return std::llround(std::ldexp(value, gridBits));
}

double onTheGrid(double value)
{
    return std::ldexp(static_cast<double>(gridSteps(value)), -gridBits);
}

}

bool DeviceMapping::landsPixelForPixel(const QTransform& toDevice)
{
    return toDevice.m12() == 0 && toDevice.m21() == 0 && std::abs(toDevice.m11()) == 1 && std::abs(toDevice.m22()) == 1;
}

double DeviceMapping::pixelsPerPoint(const QTransform& toDevice, const QRectF& from, const QRectF& into)
{
    double pixelsPerPoint = std::sqrt(std::abs(toDevice.determinant() * (from.width() * from.height()) / (into.width() * into.height())));
    return std::isfinite(pixelsPerPoint) ? pixelsPerPoint : 1;
}

std::optional<DeviceMapping::OnGrid> DeviceMapping::onGrid(const QTransform& toDevice, const QRectF& from)
{
    QRectF box = toDevice.mapRect(from);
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

std::optional<double> DeviceMapping::deviceRatio(const QTransform& view)
{
    qreal ratio = view.m11();
    if (view.type() > QTransform::TxScale || view.m22() != ratio || view.dx() != 0 || view.dy() != 0 || !(ratio > 0))
        return std::nullopt;
    return ratio;
}
