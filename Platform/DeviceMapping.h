#pragma once

#include <optional>

class QRectF;
class QTransform;

// How a picture lands on the device's pixels, for its copies (see TurnedPictures.h): whether
// it lands pixel for pixel, how many device pixels a point of the field is, and the mapping
// split into its whole pixels and the rest on a fine grid, which keys a copy and draws it.
namespace DeviceMapping {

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
bool landsPixelForPixel(const QTransform& toDevice);
// The field's points as device pixels: the picture's own scale (`from` drawn into `into`)
// taken out; 1 where that cannot be told.
double pixelsPerPoint(const QTransform& toDevice, const QRectF& from, const QRectF& into);
// The mapping on the grid; none where it does not suit a copy (not invertible, too large, too
// far).
std::optional<OnGrid> onGrid(const QTransform& toDevice, const QRectF& from);
// The device's own scale, from the painter's transform with its world transform gone: none
// unless it is one plain scale, the same both ways.
std::optional<double> deviceRatio(const QTransform& view);

}
