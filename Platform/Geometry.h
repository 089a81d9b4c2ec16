/*
 * Holds positions, extents and rectangles as plain float values. A rectangle stores its origin and
 * size and works out its far edges on demand, and an empty one intersects nothing.
 */
#pragma once

// Points and rectangles of the play field: single-precision points, y upwards.
struct Point {
    float x { 0 };
    float y { 0 };
    bool operator==(const Point&) const = default;
};

struct Size {
    float width { 0 };
    float height { 0 };
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(float x, float y, float width, float height)
        : origin { x, y }
        , size { width, height }
    {
    }
    Rect(Point origin, Size size)
        : origin(origin)
        , size(size)
    {
    }

    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    // Written as a negation so that a NaN side counts as empty too, like a zero or negative one.
    bool isEmpty() const { return !(size.width > 0 && size.height > 0); }
    bool intersects(const Rect& other) const
    {
        // The comparisons are strict: x 0 to 5 and x 5 to 9 share an edge but do not intersect.
        return !isEmpty() && !other.isEmpty() && minX() < other.maxX() && other.minX() < maxX()
            && minY() < other.maxY() && other.minY() < maxY();
    }
    Rect intersection(const Rect& other) const;
    Rect unionWith(const Rect& other) const;
    Rect offsetBy(float dx, float dy) const { return { origin.x + dx, origin.y + dy, size.width, size.height }; }
    bool operator==(const Rect&) const = default;
};
