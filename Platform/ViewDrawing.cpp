#include "Platform/ViewDrawing.h"

#include "Platform/View.h"

#include <QPainter>

void drawView(QPainter& painter, View& view, const ViewPlacement& placement, std::span<const Rect> areas, GraphicsContext::Surface surface)
{
    Rect bounds = view.bounds();
    painter.save();
    // The view's coordinates are y-up points.
    painter.translate(placement.left, placement.bottom);
    painter.scale(placement.scale, -placement.scale);
    painter.translate(-bounds.origin.x, -bounds.origin.y);
    // Strokes antialiased; pictures filtered as they are turned or scaled (each picture drawn
    // asks for it anyway: set here, it is not set and unset for each).
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    {
        GraphicsContext context(painter, surface);
        for (const Rect& area : areas)
            view.displayRect(area);
    }
    painter.restore();
}
