/*
 * Computes the overlap and the common bounding box of two rectangles from their edges.
 */
#include "Platform/Geometry.h"

#include <algorithm>

Rect Rect::intersection(const Rect& other) const
{
    if (!intersects(other))
        return {};
    float x = std::max(minX(), other.minX());
    float y = std::max(minY(), other.minY());
    // Spans 0 to 10 and 6 to 20 give x 6, width 4.
    return { x, y, std::min(maxX(), other.maxX()) - x, std::min(maxY(), other.maxY()) - y };
}

Rect Rect::unionWith(const Rect& other) const
{
    // An empty rectangle must not stretch the box to its origin.
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    float x = std::min(minX(), other.minX());
    float y = std::min(minY(), other.minY());
    return { x, y, std::max(maxX(), other.maxX()) - x, std::max(maxY(), other.maxY()) - y };
}
