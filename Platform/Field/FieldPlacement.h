#pragma once

#include "Platform/Geometry.h"

#include <QRect>
#include <QRectF>
#include <QSize>

// Where the 640 by 480 field stands in the widget that shows it: as large as fits at 4:3,
// centred, black bars around it, its edges on whole device pixels so that it is drawn sharp
// at any pixel density. The game's own coordinates never change: the field is always 640 by
// 480 points, y up; only the drawing is scaled.
class FieldPlacement {
public:
    static constexpr int fieldWidth = 640;
    static constexpr int fieldHeight = 480;

    // `wholeNumbers` scales by whole device pixels per point only (pixel-exact), when the
    // widget has room for one at least.
    static FieldPlacement fit(QSize widget, double devicePixelRatio, bool wholeNumbers);

    // In widget pixels (device-independent, as the widget's painter counts).
    QRectF rect() const;
    // Widget pixels per point of the field.
    double scale() const { return m_devicePixelsPerPoint / m_ratio; }
    // Device pixels per point of the field: 1, 1.5, 2, 3...
    double devicePixelsPerPoint() const { return m_devicePixelsPerPoint; }

    // The widget pixels that cover a rectangle of the field (y up), rounded outwards; empty
    // for an empty or unbounded rectangle.
    QRect widgetRectForViewRect(const Rect& rect) const;
    // The field's rectangle (y up) that a rectangle of widget pixels shows.
    Rect viewRectForWidgetRect(const QRect& rect) const;

private:
    double m_ratio { 1 }; // device pixels per widget pixel
    double m_devicePixelsPerPoint { 1 };
    double m_left { 0 }, m_top { 0 }; // in device pixels, whole numbers
};
