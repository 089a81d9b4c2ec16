#pragma once

#include "Platform/Geometry.h"

class QPainter;

// Porter-Duff operations that images are drawn with.
enum CompositingOperation {
    CompositeCopy = 1,
    CompositeSourceOver = 2,
    CompositeSourceAtop = 5,
};

// The drawing that is going on now. Views draw into the current context: its coordinates
// are the view's own, y upwards, and its clip is the area being redrawn.
class GraphicsContext {
public:
    // Whether everything under the drawing is opaque, as a window is.
    enum class Surface {
        MayBeTransparent,
        Opaque,
    };

    // The painter's coordinates must already be y-up points.
    explicit GraphicsContext(QPainter& painter, Surface surface = Surface::MayBeTransparent);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    static GraphicsContext* current();
    QPainter& painter() { return m_painter; }
    Surface surface() const { return m_surface; }

    void saveGraphicsState();
    void restoreGraphicsState();
    void translate(float dx, float dy);
    void clipToRect(const Rect& rect);

private:
    QPainter& m_painter;
    Surface m_surface;
    GraphicsContext* m_previous;
};

struct Color {
    float red { 0 };
    float green { 0 };
    float blue { 0 };
    float alpha { 1 };

    static Color yellowColor() { return { 1, 1, 0, 1 }; }
    static Color whiteColor() { return { 1, 1, 1, 1 }; }
    static Color blackColor() { return { 0, 0, 0, 1 }; }

    // Makes this the colour that later strokes use.
    void set() const;
};

// A change of coordinates: x' = a x + c y + tx, y' = b x + d y + ty.
class AffineTransform {
public:
    static AffineTransform transform() { return {}; }
    // Positive degrees turn anticlockwise, y being up.
    void rotateByDegrees(float angle);
    // Applies the transform to the current context, before what is there already.
    void concat() const;

    double a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };
};

class BezierPath {
public:
    static void strokeRect(const Rect& rect);
    static BezierPath bezierPathWithOvalInRect(const Rect& rect);
    // Outlines the path, 1 point wide, in the current colour.
    void stroke() const;

private:
    Rect m_ovalRect;
};
