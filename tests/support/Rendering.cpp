/*
 * Draws a view into an image in memory and reads single pixels back, so tests can check what is
 * seen. Both public drawing functions go through render and differ in the area they pass; the
 * image has the size of the whole view either way, and what lies outside the area keeps the
 * background.
 */
#include "tests/support/Rendering.h"

#include "Platform/Graphics.h"
#include "Platform/ViewDrawing.h"

#include <QPainter>
#include <cmath>

namespace {

QImage render(View* view, const Rect& area, QColor background, qreal devicePixelRatio)
{
    Rect bounds = view->bounds();
    // The size is in device pixels: bounds of 640 by 480 at a ratio of 2 give 1280 by 960.
    QImage image(std::lround(bounds.size.width * devicePixelRatio), std::lround(bounds.size.height * devicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(background);
    QPainter painter(&image);
    drawView(painter, *view, { 0, bounds.size.height, 1 }, area, GraphicsContext::Surface::MayBeTransparent);
    return image;
}

}

QImage renderView(View* view, QColor background, qreal devicePixelRatio)
{
    return render(view, view->bounds(), background, devicePixelRatio);
}

QImage renderViewArea(View* view, const Rect& area, QColor background, qreal devicePixelRatio)
{
    return render(view, area, background, devicePixelRatio);
}

QColor pixelAt(const QImage& image, float x, float y)
{
    int column = static_cast<int>(std::floor(x));
    // Image rows run downwards, so y is turned over: in a 480-row image y = 240 is row 239. The
    // coordinates count image pixels, which match the view's points at a ratio of 1.
    int row = image.height() - 1 - static_cast<int>(std::floor(y));
    return image.pixelColor(column, row);
}
