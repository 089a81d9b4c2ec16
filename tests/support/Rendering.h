#pragma once

#include "Platform/View.h"

#include <QColor>
#include <QImage>

// Draws a view tree as the screen would, into an image of its size (y up, as the game sees
// it), over the given background.
QImage renderView(View* view, QColor background = Qt::transparent, qreal devicePixelRatio = 1);
// Only the given area (in the view's coordinates) is drawn.
QImage renderViewArea(View* view, const Rect& area, QColor background = Qt::transparent, qreal devicePixelRatio = 1);

// The colour at a point of the game's coordinates (y up).
QColor pixelAt(const QImage& image, float x, float y);
