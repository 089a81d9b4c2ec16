/*
 * Passes drawing on to the QPainter of the current context, which a file-wide pointer names. A
 * context becomes current when constructed and its destructor brings back the one before, so
 * contexts must end in reverse order of creation. Colours, transforms and strokes look the context
 * up when called and do nothing when there is none.
 */
#include "Platform/Graphics.h"

#include "Platform/TurnedPictures.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace {

GraphicsContext* s_current = nullptr;

// Strokes what `draw` draws with the current pen, and no fill.
template<typename Draw>
void strokeOutline(Draw draw)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    QPainter& painter = context->painter();
    // Keeps the missing fill from reaching later drawing; the pen stays as Color::set left it.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.restore();
}

}

GraphicsContext::GraphicsContext(QPainter& painter, Surface surface)
    : m_painter(painter)
    , m_surface(surface)
    , m_previous(s_current)
{
    // The copies of turned pictures drawn in one pass stay for the next.
    if (!m_previous)
        TurnedPictures::startPass();
    s_current = this;
}

GraphicsContext::~GraphicsContext()
{
    s_current = m_previous;
}

GraphicsContext* GraphicsContext::current()
{
    return s_current;
}

void GraphicsContext::saveGraphicsState()
{
    m_painter.save();
}

void GraphicsContext::restoreGraphicsState()
{
    m_painter.restore();
}

void GraphicsContext::translate(float dx, float dy)
{
    m_painter.translate(dx, dy);
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    // Intersecting can only narrow the clip in force, so widening it again takes a restore of a
    // state saved earlier.
    m_painter.setClipRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), Qt::IntersectClip);
}

void Color::set() const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    QPen pen(QColor::fromRgbF(red, green, blue, alpha));
    // Counted in the painter's units, so the line thickens with the scale.
    pen.setWidthF(1.0);
    context->painter().setPen(pen);
}

void AffineTransform::rotateByDegrees(float angle)
{
    double radians = angle * std::numbers::pi / 180.0;
    double cosine = std::cos(radians);
    double sine = std::sin(radians);
    // This transform times a rotation: the rotation acts first, in local coordinates.
    double na = a * cosine + c * sine;
    double nb = b * cosine + d * sine;
    double nc = -a * sine + c * cosine;
    double nd = -b * sine + d * cosine;
    // Stored only now, as the sums above need the old values. From the identity, 90 degrees gives
    // a 0, b 1, c -1, d 0, so (1, 0) goes to (0, 1).
    a = na;
    b = nb;
    c = nc;
    d = nd;
}

void AffineTransform::concat() const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The last argument combines this with the transform in place; replacing it would lose the
    // view's own coordinates.
    context->painter().setWorldTransform(QTransform(a, b, c, d, tx, ty), true);
}

void BezierPath::strokeRect(const Rect& rect)
{
    strokeOutline([&rect](QPainter& painter) { painter.drawRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height)); });
}

BezierPath BezierPath::bezierPathWithOvalInRect(const Rect& rect)
{
    BezierPath path;
    // Only the rectangle is kept; stroke() draws the ellipse from it.
    path.m_ovalRect = rect;
    return path;
}

void BezierPath::stroke() const
{
    const Rect& oval = m_ovalRect;
    strokeOutline([&oval](QPainter& painter) { painter.drawEllipse(QRectF(oval.origin.x, oval.origin.y, oval.size.width, oval.size.height)); });
}
