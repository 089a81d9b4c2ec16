#include "Platform/Field/FieldPlacement.h"

#include <algorithm>
#include <cmath>

namespace {
// Far beyond any screen, and well inside an int.
constexpr double farthest = 1 << 24;

// The field's points are single floats: a thousandth of a pixel is their rounding, not a
// pixel more to redraw.
constexpr double slack = 1e-3;

int whole(double value)
{
    return static_cast<int>(std::clamp(value, -farthest, farthest));
}

int below(double value)
{
    return whole(std::floor(value + slack));
}

int above(double value)
{
    return whole(std::ceil(value - slack));
}
}

FieldPlacement FieldPlacement::fit(QSize widget, double devicePixelRatio, bool wholeNumbers)
{
    FieldPlacement placement;
    double ratio = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1;
    placement.m_ratio = ratio;
    double width = std::max(0, widget.width()) * ratio;
    double height = std::max(0, widget.height()) * ratio;
    // A field 4 by 3 units of device pixels, so that both sides are whole pixels at 4:3.
    double unit = std::floor(std::min(width / 4, height / 3));
    double perPoint = unit / (fieldWidth / 4);
    if (wholeNumbers && perPoint >= 1)
        perPoint = std::floor(perPoint);
    // A widget too small for the field still shows all of it, smaller.
    if (!(perPoint > 0))
        perPoint = 1 / ratio;
    placement.m_devicePixelsPerPoint = perPoint;
    placement.m_left = std::floor((width - fieldWidth * perPoint) / 2);
    placement.m_top = std::floor((height - fieldHeight * perPoint) / 2);
    placement.m_left = std::max(0.0, placement.m_left);
    placement.m_top = std::max(0.0, placement.m_top);
    return placement;
}

QRectF FieldPlacement::rect() const
{
    return QRectF(m_left / m_ratio, m_top / m_ratio, fieldWidth * m_devicePixelsPerPoint / m_ratio, fieldHeight * m_devicePixelsPerPoint / m_ratio);
}

QRect FieldPlacement::widgetRectForViewRect(const Rect& rect) const
{
    if (rect.isEmpty() || !std::isfinite(rect.minX()) || !std::isfinite(rect.minY()) || !std::isfinite(rect.maxX()) || !std::isfinite(rect.maxY()))
        return {};
    double perPoint = m_devicePixelsPerPoint;
    int left = below((m_left + rect.minX() * perPoint) / m_ratio);
    int right = above((m_left + rect.maxX() * perPoint) / m_ratio);
    int top = below((m_top + (fieldHeight - static_cast<double>(rect.maxY())) * perPoint) / m_ratio);
    int bottom = above((m_top + (fieldHeight - static_cast<double>(rect.minY())) * perPoint) / m_ratio);
    return QRect(left, top, right - left, bottom - top);
}

Rect FieldPlacement::viewRectForWidgetRect(const QRect& rect) const
{
    double perPoint = m_devicePixelsPerPoint;
    double left = (rect.x() * m_ratio - m_left) / perPoint;
    double right = ((rect.x() + rect.width()) * m_ratio - m_left) / perPoint;
    double top = fieldHeight - (rect.y() * m_ratio - m_top) / perPoint;
    double bottom = fieldHeight - ((rect.y() + rect.height()) * m_ratio - m_top) / perPoint;
    return Rect(static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right - left), static_cast<float>(top - bottom));
}
