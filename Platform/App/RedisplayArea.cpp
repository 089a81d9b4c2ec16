/*
 * Flips rectangles between view and widget by subtracting from the view's height, so the far edge
 * in y becomes the near one.
 */
#include "RedisplayArea.h"

#include <algorithm>
#include <cmath>

namespace {
// Far beyond any screen, and well inside an int.
constexpr double farthest = 1 << 24;
}

QRect RedisplayArea::widgetRectForViewRect(const Rect& rect, int viewHeight)
{
    if (rect.isEmpty() || !std::isfinite(rect.minX()) || !std::isfinite(rect.minY()) || !std::isfinite(rect.maxX()) || !std::isfinite(rect.maxY()))
        return {};
    // Clamped while still a double, because casting one beyond int's range is undefined.
    auto whole = [](double value) { return static_cast<int>(std::clamp(value, -farthest, farthest)); };
    int left = whole(std::floor(rect.minX()));
    int right = whole(std::ceil(rect.maxX()));
    // With height 100, y from 10.5 to 20.25 gives rows 79 to 90.
    int top = whole(std::floor(viewHeight - static_cast<double>(rect.maxY())));
    int bottom = whole(std::ceil(viewHeight - static_cast<double>(rect.minY())));
    return QRect(left, top, right - left, bottom - top);
}

Rect RedisplayArea::viewRectForWidgetRect(const QRect& rect, int viewHeight)
{
    // The lower edge becomes the origin: height 100, y 79 and 11 rows give 10.
    return Rect(static_cast<float>(rect.x()), static_cast<float>(viewHeight - rect.y() - rect.height()), static_cast<float>(rect.width()), static_cast<float>(rect.height()));
}
