#pragma once

#include "Platform/Geometry.h"
#include "Platform/Graphics.h"

#include <span>

class QPainter;
class View;

// Where a view's picture lands among a painter's coordinates (y downwards, as Qt's): the
// bottom-left corner of the view's bounds, and how many of the painter's units a point of the
// view is.
struct ViewPlacement {
    double left { 0 };
    double bottom { 0 };
    double scale { 1 };
};

// Draws these areas of the view (in its own coordinates, y up) with the painter, the view
// placed so, into the current device: the one way a view becomes pixels, the window's field,
// the simulator's and the trace's pictures, the tests' and the benchmarks' alike. The painter
// is left as it was.
void drawView(QPainter& painter, View& view, const ViewPlacement& placement, std::span<const Rect> areas, GraphicsContext::Surface surface);
inline void drawView(QPainter& painter, View& view, const ViewPlacement& placement, const Rect& area, GraphicsContext::Surface surface)
{
    drawView(painter, view, placement, std::span<const Rect>(&area, 1), surface);
}
