#pragma once

#include "Geometry.h"

#include <QRect>

// The game draws y-up, the widget counts pixel rows downwards from its top.
namespace RedisplayArea {

// The widget pixels that cover a rectangle of the view, rounded outwards to whole pixels;
// empty for an empty or unbounded rectangle.
QRect widgetRectForViewRect(const Rect& rect, int viewHeight);
// The view's rectangle of a widget rectangle.
Rect viewRectForWidgetRect(const QRect& rect, int viewHeight);

}
